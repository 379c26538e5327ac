// Measures the web edition's sound in real time (after scripts/build-web.sh):
// the page plays the boot screen, the logo's song and the menu in headless
// Chromium through its real audio worklet, and every tenth of a second the
// worklet's report is read: the queue in front of the context, the ratio,
// the fades. Prints the range of each, the gaps (a run dry is one) and the
// latency from the machine to the context's output. Reports only; nothing
// here passes or fails.
//
// usage: node bench/web_sound.mjs [BUILD_WEB_DIR] [SECONDS] [CONTEXT_RATE_HZ] [--nice-10]
// (uses the browser test's packages: run npm ci in tests/web first)
import fs from "node:fs";
import {createRequire} from "node:module";
import path from "node:path";
import {fileURLToPath} from "node:url";
import {serveFolder} from "../tests/web/static_server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "tests", "web", "package.json"));
const puppeteer = require("puppeteer-core");
const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const buildWeb = path.resolve(args[0] || path.join(here, "..", "build-web"));
const seconds = Number(args[1] || 60);
const rateHz = Number(args[2] || 0);  // 0: the device's own
const kMusicS = 17;  // the song starts about 16.4 s after the machine

const server = await serveFolder(path.join(buildWeb, "site"));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required", "--disable-gpu"],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// With --nice -10 (as root) the browser's scheduling group goes before the
// machine's other work, as a desktop's foreground program would.
if (process.argv.includes("--nice-10")) {
  try {
    fs.writeFileSync(`/proc/${browser.process().pid}/autogroup`, "-10");
  } catch (e) {
    console.log("(not allowed to put the browser first)");
  }
}
try {
  const page = await browser.newPage();
  const noise = [];
  page.on("console", (m) => noise.push(m.text()));
  // Keeps the page's context where the measurement can read its latencies,
  // at the rate asked for.
  await page.evaluateOnNewDocument((rateHz) => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(options) {
        super(rateHz ? Object.assign({}, options, {sampleRate: rateHz}) : options);
        window.measuredContext = this;
      }
    };
  }, rateHz);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  while ((await page.evaluate(() => Velmora.info().state)) === "loading") await sleep(50);
  const loaded = Date.now();
  await page.mouse.click(100, 100);  // starts the sound
  const reports = [];
  let last = null;
  while (Date.now() < loaded + seconds * 1000) {
    const a = (await page.evaluate(() => Velmora.info())).audio;
    if (a.levelMaxMs !== undefined && (!last || a.played !== last.played)) reports.push(Object.assign({at: Date.now() - loaded}, a));
    last = a;
    if (Date.now() > loaded + 21000 && Date.now() < loaded + 21200) await page.keyboard.press("Space");  // on to the menu
    await sleep(100);
  }
  const ctx = await page.evaluate(() => ({rate: measuredContext.sampleRate, base: measuredContext.baseLatency,
                                          output: measuredContext.outputLatency}));
  const music = reports.filter((r) => r.at > kMusicS * 1000 && r.levelMaxMs > 0);
  const range = (key) => [Math.min(...music.map((r) => r[key])), Math.max(...music.map((r) => r[key]))];
  const mean = (xs) => xs.reduce((s, x) => s + x, 0) / xs.length;
  const first = music[0], end = music[music.length - 1];
  const level = mean(music.map((r) => (r.levelMinMs + r.levelMaxMs) / 2));
  const fadeMs = 8;  // the worklet plays what it pulls a fade's length later
  console.log(`context: ${ctx.rate} Hz, base latency ${(ctx.base * 1000).toFixed(1)} ms, output latency ` +
              `${(ctx.output * 1000).toFixed(1)} ms`);
  console.log(`from the music on (${((end.at - first.at) / 1000).toFixed(0)} s): queue ` +
              `${range("levelMinMs")[0].toFixed(1)}-${range("levelMaxMs")[1].toFixed(1)} ms, mean ${level.toFixed(1)} ms ` +
              `(target ${end.targetMs.toFixed(1)} ms just after a frame); ratio ${range("ratioMin")[0].toFixed(4)}-` +
              `${range("ratioMax")[1].toFixed(4)}; runs dry ${end.underruns - first.underruns}, skips ` +
              `${end.skips - first.skips}`);
  console.log(`latency, machine to output: ${(level + fadeMs).toFixed(1)} ms in the page, ` +
              `${(level + fadeMs + ctx.output * 1000).toFixed(1)} ms with the browser's output latency`);
  const dry = music.filter((r, k) => k > 0 && r.underruns > music[k - 1].underruns).map((r) => (r.at / 1000).toFixed(1));
  if (dry.length) console.log(`ran dry at ${dry.join(", ")} s after the page loaded`);
  console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  if (noise.length) console.log(`console: ${noise.join("; ")}`);
} finally {
  await browser.close();
  server.close();
}
