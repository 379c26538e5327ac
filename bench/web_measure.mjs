// Measures the web edition (after scripts/build-web.sh): the gzip size of the
// program and its script, the size of velmora.html, the time from page load
// to the first frame, and the CPU the page takes while the menu idles with
// its music playing. Reports only; nothing here passes or fails.
//
// usage: node bench/web_measure.mjs [BUILD_WEB_DIR]
// (uses the browser test's packages: run npm ci in tests/web first)
import fs from "node:fs";
import {createRequire} from "node:module";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import zlib from "node:zlib";
import {serveFolder} from "../tests/web/static_server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "tests", "web", "package.json"));
const puppeteer = require("puppeteer-core");
const buildWeb = path.resolve(process.argv[2] || path.join(here, "..", "build-web"));
const site = path.join(buildWeb, "site");

const kb = (n) => (n / 1024).toFixed(1) + " KB";
const gzip = (file) => zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;

const wasmGz = gzip(path.join(site, "velmora.wasm"));
const jsGz = gzip(path.join(site, "velmora.js"));
const pageGz = ["page.js", "audio.js", "index.html", "page.css"].reduce((s, f) => s + gzip(path.join(site, f)), 0);
console.log(`program (wasm) gzip:          ${kb(wasmGz)}`);
console.log(`program script (js) gzip:     ${kb(jsGz)}`);
console.log(`program + script gzip:        ${kb(wasmGz + jsGz)}`);
console.log(`page (html, css, js) gzip:    ${kb(pageGz)}`);
console.log(`sound module (wasm) gzip:     ${kb(gzip(path.join(site, "velmora-sound.wasm")))}`);
console.log(`velmora.html:                 ${kb(fs.statSync(path.join(buildWeb, "velmora.html")).size)}` +
            ` (gzip ${kb(gzip(path.join(buildWeb, "velmora.html")))})`);

const server = await serveFolder(site);
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required", "--disable-gpu"],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function firstFrame(page) {
  for (let i = 0; i < 300; ++i) {
    const info = await page.evaluate(() => Velmora.info());
    if (info.firstFrameMs !== null) return info.firstFrameMs;
    await sleep(20);
  }
  return NaN;
}

// CPU time (user + system) of the browser and all its processes, in seconds.
function browserCpuSeconds(rootPid) {
  const tick = 100;  // USER_HZ on Linux
  let total = 0;
  const walk = (pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      total += (Number(fields[11]) + Number(fields[12])) / tick;
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        const children = fs.readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
        if (children) for (const c of children.split(" ")) walk(c);
      }
    } catch (e) { /* the process ended meanwhile */ }
  };
  walk(rootPid);
  return total;
}

try {
  for (const [what, target] of [["site", url], ["velmora.html", pathToFileURL(path.join(buildWeb, "velmora.html")).href]]) {
    const times = [];
    for (let run = 0; run < 3; ++run) {
      const page = await browser.newPage();
      await page.goto(target);
      times.push(await firstFrame(page));
      await page.close();
    }
    console.log(`first frame after page load (${what}): ${times.map((t) => t.toFixed(0) + " ms").join(", ")}`);
  }

  // The menu, reached in real time (the boot screen and the logo take about
  // 20 s), then 10 s of idling there with the music on.
  const page = await browser.newPage();
  await page.goto(url);
  await firstFrame(page);
  await page.mouse.click(100, 100);  // starts the sound
  await sleep(19000);
  await page.keyboard.press("Space");
  await sleep(3000);
  await page.keyboard.press("Space");
  await sleep(4000);
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  const metric = async (name) => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === name).value;
  const task0 = await metric("TaskDuration");
  const cpu0 = browserCpuSeconds(browser.process().pid);
  const t0 = Date.now();
  await sleep(10000);
  const seconds = (Date.now() - t0) / 1000;
  const task = (await metric("TaskDuration")) - task0;
  const cpu = browserCpuSeconds(browser.process().pid) - cpu0;
  const info = await page.evaluate(() => Velmora.info());
  console.log(`menu idle, sound ${info.audio.state}: page main thread busy ${(100 * task / seconds).toFixed(1)} % ` +
              `of a core; all browser processes ${(100 * cpu / seconds).toFixed(1)} % of a core`);
} finally {
  await browser.close();
  server.close();
}
