// The web edition in headless Chromium: the site served over HTTP is driven
// through the page's own keys on virtual time, and the canvas is compared
// pixel for pixel with the kept reference pictures at every static stage;
// the sound must be running and fed. Then velmora.html, opened from disk,
// must start the issue by itself.
//
// usage: node browser_test.mjs BUILD_WEB_DIR
import fs from "node:fs";
import path from "node:path";
import {execFileSync} from "node:child_process";
import os from "node:os";
import {fileURLToPath, pathToFileURL} from "node:url";
import puppeteer from "puppeteer-core";
import {compareWithReference, gaps, kMachineRateHz, musicStart, peak, readWav} from "./sound_compare.mjs";
import {serveFolder} from "./static_server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const golden = path.join(here, "..", "golden");
const buildWeb = path.resolve(process.argv[2] || path.join(here, "..", "..", "build-web"));
// The native build, for the headless recording the page's sound is held to.
const build = path.resolve(process.argv[3] || path.join(buildWeb, "..", "build"));
const site = path.join(buildWeb, "site");

let passed = 0, failed = 0;
function check(ok, what, detail = "") {
  if (ok) {
    passed++;
    console.log("ok   " + what);
  } else {
    failed++;
    console.log("FAIL " + what + (detail ? ": " + detail : ""));
  }
}

// Lets `ms` of virtual time pass in the page; timers fire as fast as the
// program computes.
async function advance(cdp, ms) {
  const expired = new Promise((resolve) => cdp.once("Emulation.virtualTimeBudgetExpired", resolve));
  await cdp.send("Emulation.setVirtualTimePolicy", {policy: "advance", budget: ms});
  await expired;
}

async function info(page) {
  return page.evaluate(() => Velmora.info());
}

// Waits in real time until `test(info)` holds (or `ms` pass).
async function waitFor(page, test, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const i = await info(page);
    if (test(i) || Date.now() > end) return i;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Whether `fn` comes true in the page within `ms` of real time (the page's
// own timers stand still while virtual time is paused).
async function comesTrue(page, fn, ms) {
  const end = Date.now() + ms;
  while (!(await page.evaluate(fn))) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;
}

// Compares the page's picture with a kept one: returns the picture's size
// and the number of differing channel values.
async function compareWithGolden(page, name) {
  const png = fs.readFileSync(path.join(golden, name)).toString("base64");
  return page.evaluate(async (png) => {
    const bytes = Velmora.fromBase64(png);
    const image = await createImageBitmap(new Blob([bytes], {type: "image/png"}));
    const want = new OffscreenCanvas(image.width, image.height).getContext("2d");
    want.drawImage(image, 0, 0);
    const a = want.getImageData(0, 0, image.width, image.height).data;
    const frame = Velmora.frameCanvas;
    const b = frame.getContext("2d").getImageData(0, 0, frame.width, frame.height).data;
    let differing = 0;
    if (a.length === b.length) {
      for (let i = 0; i < a.length; ++i) differing += a[i] !== b[i];
    }
    return {width: frame.width, height: frame.height, wantWidth: image.width, wantHeight: image.height, differing};
  }, png);
}

// A static stage: after the tour's wait the picture must be the kept one; a
// slower browser gets up to two more seconds to reach it.
async function expectStage(page, cdp, name) {
  let r = await compareWithGolden(page, name);
  for (let extra = 0; extra < 2000 && (r.differing !== 0 || r.width !== r.wantWidth); extra += 250) {
    await advance(cdp, 250);
    r = await compareWithGolden(page, name);
  }
  check(r.width === r.wantWidth && r.height === r.wantHeight && r.differing === 0, "the canvas shows " + name,
        `${r.width}x${r.height} against ${r.wantWidth}x${r.wantHeight}, ${r.differing} values differ`);
}

async function press(page, ...keys) {
  for (const k of keys) await page.keyboard.press(k);
}

// A finger on the element's middle (as raw input: puppeteer's own tap waits
// for animation frames, which stand still while virtual time is paused).
async function tap(page, cdp, selector) {
  const [x, y] = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  });
  await cdp.send("Input.dispatchTouchEvent", {type: "touchStart", touchPoints: [{x, y}]});
  await cdp.send("Input.dispatchTouchEvent", {type: "touchEnd", touchPoints: []});
}

// A mouse click on the element's middle.
async function clickOn(page, selector) {
  const [x, y] = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  });
  await page.mouse.click(x, y);
}

async function tourOfTheSite(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({width: 1000, height: 750, hasTouch: true});
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const cdp = await page.createCDPSession();
  await page.goto(url);
  let i = await waitFor(page, (i) => i.state !== "loading", 15000);
  check(i.state === "running" && i.firstFrameMs !== null, "the site loads and shows its first frame", JSON.stringify(i));
  if (i.state !== "running") return;
  await cdp.send("Emulation.setVirtualTimePolicy", {policy: "pause"});

  // A click on the picture starts the sound, as browsers require.
  await page.mouse.click(500, 375);
  await advance(cdp, 18000);  // the boot screen types, then the logo and its song
  i = await waitFor(page, (i) => i.audio.played > 0 && i.audio.peak > 0, 5000);
  check(i.audio.state === "running", "the audio context runs after a click", i.audio.state);
  check(i.audio.received > 0 && i.audio.played > 0 && i.audio.peak > 0.01,
        "the audio worklet receives and plays the machine's sound", JSON.stringify(i.audio));

  // The sound control mutes: no more samples reach the worklet until it is
  // pressed again.
  await clickOn(page, "#sound");
  const mutedAt = await info(page);
  await advance(cdp, 1000);
  i = await info(page);
  check(i.audio.muted && i.audio.posted === mutedAt.audio.posted &&
        (await page.$eval("#sound", (b) => b.textContent)) === "Sound: off",
        "the sound control mutes", JSON.stringify([mutedAt.audio, i.audio]));
  await clickOn(page, "#sound");
  await advance(cdp, 500);
  i = await info(page);
  check(!i.audio.muted && i.audio.posted > mutedAt.audio.posted, "and brings the sound back", JSON.stringify(i.audio));

  await clickOn(page, "#fullscreen");
  const full = await comesTrue(page, () => document.fullscreenElement !== null, 3000);
  await page.keyboard.down("Alt");
  await press(page, "Enter");
  await page.keyboard.up("Alt");
  const left = await comesTrue(page, () => document.fullscreenElement === null, 3000);
  check(full && left, "the full-screen control fills the screen, Alt+Enter leaves it", JSON.stringify([full, left]));

  await press(page, "Space");
  await advance(cdp, 3000);
  await expectStage(page, cdp, "picture.png");
  await press(page, "Space");
  await advance(cdp, 4000);
  await expectStage(page, cdp, "menu.png");
  // One of the moves through the on-screen keys a touch screen shows.
  check(await page.$eval("#touchkeys", (e) => getComputedStyle(e).display !== "none"),
        "a touch screen shows the row of keys");
  await press(page, "ArrowDown", "ArrowDown", "ArrowDown");
  await tap(page, cdp, '#touchkeys [data-key="Down"]');
  await press(page, "Enter");
  await advance(cdp, 1500);
  await expectStage(page, cdp, "article.png");
  await press(page, "Escape");
  await advance(cdp, 1500);
  await press(page, "F9");
  await advance(cdp, 1000);
  await expectStage(page, cdp, "music.png");
  await press(page, "Escape");
  await advance(cdp, 1000);

  // A vote file the program writes is offered as a download.
  await page.evaluate(() => Module.FS.writeFile("/TEST.VOT", "my vote\r\n"));
  await advance(cdp, 1000);
  const vote = await page.evaluate(async () => {
    const link = document.getElementById("vote");
    return {shown: !link.hidden, name: link.download, text: link.href ? await (await fetch(link.href)).text() : ""};
  });
  check(vote.shown && vote.name === "TEST.VOT" && vote.text === "my vote\r\n", "a vote file is offered as a download",
        JSON.stringify(vote));

  await press(page, "F4");
  await advance(cdp, 500);
  await press(page, "Escape");
  await advance(cdp, 3000);
  await expectStage(page, cdp, "closing.png");
  i = await info(page);
  check(i.state === "ended" && i.exitCode === 0, "the program ends with exit code 0", JSON.stringify(i));

  // Keys the magazine uses are kept from the browser; F5 is left to it.
  const prevented = await page.evaluate(() => ["F1", "F4", "F9", "ArrowUp", "PageDown", " ", "Escape", "Enter", "F5"]
    .map((key) => {
      const e = new KeyboardEvent("keydown", {key, bubbles: true, cancelable: true});
      document.getElementById("screen").dispatchEvent(e);
      return e.defaultPrevented;
    }));
  check(JSON.stringify(prevented) === JSON.stringify([true, true, true, true, true, true, true, true, false]),
        "browser keys are suppressed where the magazine uses them", JSON.stringify(prevented));
  check(errors.length === 0, "no errors in the page", errors.join("; "));
  await page.close();
}

// velmora.html from disk: the program and the pack come out of the file.
async function singleFile(browser) {
  const file = path.join(buildWeb, "velmora.html");
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(pathToFileURL(file).href);
  const i = await waitFor(page, (i) => i.state !== "loading" && i.frames > 1, 15000);
  const size = await page.evaluate(() => [Velmora.frameCanvas.width, Velmora.frameCanvas.height]);
  check(i.state === "running" && i.frames > 1 && size[0] === 360 && size[1] === 240,
        "velmora.html runs from disk (the boot screen at 360 x 240)", JSON.stringify({i, size, errors}));
  const scripts = await page.evaluate(() => Array.from(document.scripts).filter((s) => s.src).length);
  check(scripts === 0, "velmora.html loads no other file", scripts + " external scripts");
  // Its sound module comes out of the file too.
  await page.mouse.click(100, 100);
  const sound = await waitFor(page, (i) => i.audio.received > 0 && i.audio.played > 0, 5000);
  check(sound.audio.state === "running" && sound.audio.received > 0 && sound.audio.played > 0 && errors.length === 0,
        "velmora.html plays its sound through the worklet", JSON.stringify({audio: sound.audio, errors}));
  await page.close();
}

// The sound at the device's pace. The page's worklet processor runs on a
// sound device made here, on the page's virtual clock like the machine: it
// renders the context's quanta `speed` times as fast as the context's rate
// says, counts them as its clock, and keeps what they hold. The contexts run
// at rates that are not the machine's, one device 3% fast, one 3% slow; they
// play the boot screen and the logo's song. From the music's start there must
// be no gap, the queue must stay near its target and the ratio find the
// device's speed; what was played must be the headless recording's notes.
// Then come three stalls, each to end in one soft fade: the page's program
// sends nothing for 300 ms (the sound control off and on: the queue runs
// dry), the audio thread stands for 400 ms and then renders what it missed at
// once, with the machine's samples sent meanwhile (the queue runs dry once),
// and the device's clock stops for 400 ms while the machine goes on (a fade
// past the backlog: out and straight in again, no more than a millisecond
// of silence between).
const kPaceDevices = [
  {name: "44100 Hz, 3% fast", rateHz: 44100, speed: 1.03},
  {name: "48000 Hz, 3% slow", rateHz: 48000, speed: 0.97},
];
const kMusicMs = 26000;  // after the click: the song starts about 16.4 s after the machine
const kStallEveryMs = 2000;
const kCompareS = 8;

function recordReference() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-web-sound-"));
  try {
    fs.writeFileSync(path.join(work, "script.txt"), `wait ${kMusicMs + 4 * kStallEveryMs}\n`);
    try {
      execFileSync(path.join(build, "velmora"), ["--display", "headless", "--script", path.join(work, "script.txt"),
                                                  "--record-audio", path.join(work, "run.wav")],
                   {cwd: build, stdio: "ignore"});
    } catch (e) {
      // The script runs out while the program waits for a key: the recording is whole.
    }
    return readWav(path.join(work, "run.wav"));
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

// Runs in the page before its scripts: the context at the device's rate, and
// the device in place of the browser's audio thread.
function installDevice(device) {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(Object.assign({}, options, {sampleRate: device.rateHz}));
    }
  };
  window.AudioWorkletNode = class {
    constructor(ctx, name, options) {
      const channel = new MessageChannel();
      this.port = channel.port2;
      let frame = 0;
      let Processor = null;
      const scope = {
        get currentFrame() { return frame; },
        sampleRate: ctx.sampleRate,
        AudioWorkletProcessor: class { constructor() { this.port = channel.port1; } },
        registerProcessor: (n, c) => { Processor = c; },
      };
      new Function("scope", "with (scope) { (" + velmoraFeedProcessor.toString() + ")(); }")(scope);
      const processor = new Processor(options);
      // While the thread stands, the page's messages wait for it.
      const take = channel.port1.onmessage, waiting = [];
      channel.port1.onmessage = (e) => (this.stall && this.stall.catchUp ? waiting.push(e) : take(e));
      this.reports = [];
      this.port.addEventListener("message", (e) => this.reports.push(e.data));
      this.played = [];
      this.stall = null;  // {fromMs, toMs, catchUp}: the thread stands, or the device with its clock
      this.resumedAt = -1;  // samples played when the last stall ended
      const quantum = [[new Float32Array(128)]];
      const start = performance.now();
      let stoppedMs = 0;
      setInterval(() => {
        const now = performance.now(), stall = this.stall;
        if (stall && now < stall.toMs) return;
        let render = 0;  // quanta, then the waiting messages (as Chromium does after its thread stood)
        if (stall) {
          if (!stall.catchUp) stoppedMs += stall.toMs - stall.fromMs;
          this.stall = null;
          this.resumedAt = this.played.length * 128;
          render = 4;
        }
        const due = (now - start - stoppedMs) * ctx.sampleRate * device.speed / 1000;
        for (; frame + 128 <= due; frame += 128) {
          if (render-- === 0) waiting.splice(0).forEach(take);
          processor.process([], quantum);
          this.played.push(Int16Array.from(quantum[0][0], (x) => Math.round(x * 32768)));
        }
        waiting.splice(0).forEach(take);
      }, 5);
      window.velmoraDevice = this;
    }
    connect() {}
  };
}

async function playAtPace(browser, url, device) {
  const page = await browser.newPage();
  const noise = [];
  page.on("console", (m) => noise.push(m.text()));
  page.on("pageerror", (e) => noise.push(e.message));
  await page.evaluateOnNewDocument(installDevice, device);
  const cdp = await page.createCDPSession();
  await page.goto(url);
  await waitFor(page, (i) => i.state !== "loading", 15000);
  await cdp.send("Emulation.setVirtualTimePolicy", {policy: "pause"});
  await page.mouse.click(500, 375);
  const played = () => page.evaluate(() => window.velmoraDevice.played.length * 128);
  await advance(cdp, kMusicMs);
  const marks = [await played()];
  await clickOn(page, "#sound");
  await advance(cdp, 300);
  await clickOn(page, "#sound");
  await advance(cdp, kStallEveryMs);
  marks.push(await played());
  for (const catchUp of [true, false]) {
    await page.evaluate((catchUp) => {
      const now = performance.now();
      window.velmoraDevice.stall = {fromMs: now, toMs: now + 400, catchUp};
    }, catchUp);
    await advance(cdp, kStallEveryMs);
    marks.push(await played());
  }
  const run = await page.evaluate(() => {
    const d = window.velmoraDevice;
    const all = new Int16Array(d.played.length * 128);
    d.played.forEach((q, k) => all.set(q, k * 128));
    let text = "";
    const bytes = new Uint8Array(all.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {played: btoa(text), reports: d.reports, resumedAt: d.resumedAt, muted: Velmora.info().audio.muted};
  });
  await page.close();
  const raw = Buffer.from(run.played, "base64");
  return {noise, marks, reports: run.reports, resumedAt: run.resumedAt, muted: run.muted,
          played: new Int16Array(raw.buffer, raw.byteOffset, raw.length >> 1)};
}

// Whether the sound fades in at one of the places in [from, to]: its first
// millisecond at most a fifth as loud as the 30 ms after the next 10.
function fadesIn(s, from, to, rateHz) {
  const ms = Math.round(rateHz / 1000);
  for (let i = from; i <= to; i += 8) {
    const after = peak(s, i + 10 * ms, i + 40 * ms);
    if (after > 500 && peak(s, i, i + ms) <= 0.2 * after) return true;
  }
  return false;
}

// Whether a gap [g0, g1) begins with a fade out and ends with a fade in.
function softGap(s, [g0, g1], rateHz) {
  const ms = Math.round(rateHz / 1000);
  return peak(s, g0 - ms, g0) <= 0.2 * peak(s, g0 - 40 * ms, g0 - 10 * ms) && fadesIn(s, g1, g1, rateHz);
}

async function soundAtTheContextsPace(browser, url) {
  let reference;
  try {
    reference = recordReference();
  } catch (e) {
    check(false, "the headless recording to compare the page's sound with", e.message);
    return;
  }
  for (const device of kPaceDevices) {
    const {noise, marks, reports, resumedAt, muted, played} = await playAtPace(browser, url, device);
    const rateHz = device.rateHz, ms = Math.round(rateHz / 1000);
    const start = musicStart(played);
    // The counts as last reported before a mark.
    const at = (mark) => reports.filter((r) => r.played <= mark).pop() || {underruns: -1, skips: -1};
    const steady = reports.filter((r) => r.played > start && r.played <= marks[0]);
    const found = start < 0 ? [] : gaps(played, ms, start, marks[0]);
    const level = [Math.min(...steady.map((r) => r.levelMinMs)), Math.max(...steady.map((r) => r.levelMaxMs))];
    const target = steady.length ? steady[steady.length - 1].targetMs : NaN;
    const nearTarget = steady.every((r) => r.levelMinMs > 10 && Math.abs(r.levelMaxMs - r.targetMs) < 30);
    const ratio = steady.reduce((sum, r) => sum + (r.ratioMin + r.ratioMax) / 2, 0) / steady.length;
    const music = (marks[0] - start) / rateHz;
    console.log(`     ${device.name}: ${music.toFixed(1)} s of music, ${found.length} gaps, queue ` +
                `${level[0].toFixed(1)}-${level[1].toFixed(1)} ms (target ${target.toFixed(1)} ms just after a ` +
                `frame), ratio ${ratio.toFixed(4)}`);
    check(music > kCompareS + 1 && found.length === 0 && at(marks[0]).underruns === 0 && at(marks[0]).skips === 0 &&
          nearTarget && Math.abs(ratio - device.speed) < 0.01,
          `${device.name}: the music plays without a gap, the queue near its target, the ratio at the device's speed`,
          JSON.stringify({music, gaps: found.slice(0, 5), counts: at(marks[0]), level, target, ratio}));

    const c = compareWithReference(played.subarray(0, marks[0]), rateHz, reference, kCompareS);
    console.log(`     ${device.name}: best stretch ${c.stretch.toFixed(3)}, notes similar min ${c.notesMin.toFixed(3)} ` +
                `mean ${c.notesMean.toFixed(3)}, loudness off in ${c.quiet} + ${c.loud} of ${c.steps} steps`);
    check(Math.abs(c.stretch - device.speed) <= 0.01 && c.notesMin >= 0.8 && c.notesMean >= 0.95 &&
          c.quiet === 0 && c.loud === 0, `${device.name}: the page plays the machine's notes`, JSON.stringify(c));

    // What each stall did: fades counted by the worklet, gaps in what it played.
    const [program, thread, stopped] = [0, 1, 2].map((k) => {
      const [a, b] = [at(marks[k]), at(marks[k + 1])];
      const found = gaps(played, ms, marks[k], marks[k + 1]);
      return {underruns: b.underruns - a.underruns, skips: b.skips - a.skips, gaps: found,
              soft: found.map((g) => softGap(played, g, rateHz))};
    });
    const ok = !muted && program.underruns === 1 && program.skips === 0 && program.gaps.length === 1 &&
               program.soft[0] && thread.underruns === 1 && thread.skips === 0 && thread.gaps.length === 1 &&
               thread.soft[0] && stopped.underruns === 0 && stopped.skips === 1 && stopped.soft.every((x) => x) &&
               resumedAt >= marks[2] && fadesIn(played, resumedAt, resumedAt + 50 * ms, rateHz) && noise.length === 0;
    console.log(`     ${device.name}: stalls: ${[program, thread, stopped].map((p) => `${p.underruns} underruns, ` +
                `${p.skips} skips, ${p.gaps.length} gaps`).join("; ")}`);
    check(ok, `${device.name}: a stalled program, audio thread or device each end in one soft fade`,
          JSON.stringify({program, thread, stopped, resumedAt, muted, noise}));
  }
}

const server = await serveFolder(site);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  protocolTimeout: 60000,
  args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  await tourOfTheSite(browser, `http://127.0.0.1:${server.address().port}/`);
  await singleFile(browser);
  await soundAtTheContextsPace(browser, `http://127.0.0.1:${server.address().port}/`);
} finally {
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
