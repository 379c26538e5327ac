// The web edition in headless Chromium: the site served over HTTP is driven
// through the page's own keys on virtual time, and the canvas is compared
// pixel for pixel with the kept reference pictures at every static stage;
// the sound must be running and fed. Then velmora.html, opened from disk,
// must start the issue by itself.
//
// usage: node browser_test.mjs BUILD_WEB_DIR
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import puppeteer from "puppeteer-core";
import {serveFolder} from "./static_server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const golden = path.join(here, "..", "golden");
const buildWeb = path.resolve(process.argv[2] || path.join(here, "..", "..", "build-web"));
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
  await page.close();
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
} finally {
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
