// The web edition's page: loads the program and the content pack, shows each
// frame the host presents on the canvas as a 4:3 picture, turns the page's
// keys (and the on-screen ones) into the key names the machine takes, and
// offers the vote file as a download. The host (web_host.cpp) calls the
// Module.velmora* functions below.
"use strict";

const Velmora = (() => {
  const kChipRateHz = 49716;
  // Share of the 4:3 area the active picture takes; the rest is the border,
  // as a monitor shows it (the same as the window edition).
  const kActiveShare = 0.94;
  const kMostQueuedKeys = 32;

  // Keys the magazine takes by name. Every key passed on is kept from the
  // browser; F5 (reload), F11 (full screen) and F12 stay the browser's.
  const kNamedKeys = {
    Escape: "Esc", Enter: "Enter", Backspace: "Backspace", Tab: "Tab", Home: "Home", End: "End",
    ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right",
    PageUp: "PgUp", PageDown: "PgDn", Delete: "Del",
    F1: "F1", F2: "F2", F3: "F3", F4: "F4", F6: "F6", F7: "F7", F8: "F8", F9: "F9", F10: "F10",
  };
  const kCtrlKeys = {Backspace: "Ctrl+Backspace", End: "Ctrl+End", ArrowLeft: "Ctrl+Left", ArrowRight: "Ctrl+Right"};

  const audio = new VelmoraAudio(kChipRateHz);
  const frame = document.createElement("canvas");  // the picture at the mode's own size
  const prescaled = document.createElement("canvas");
  let display = null;
  let image = null;  // reused for every frame of the same size
  let border = "#000";
  let haveFrame = false;
  const info = {state: "loading", frames: 0, firstFrameMs: null, exitCode: null, message: "", voteFile: null};

  function $(id) { return document.getElementById(id); }

  function setStatus(text) {
    const s = $("status");
    s.textContent = text;
    s.hidden = text === "";
  }

  // --- picture ---------------------------------------------------------------

  function present(rgba, width, height, borderRgb) {
    if (!image || image.width !== width || image.height !== height) {
      frame.width = width;
      frame.height = height;
      image = new ImageData(width, height);
    }
    image.data.set(rgba);
    frame.getContext("2d").putImageData(image, 0, 0);
    border = "#" + borderRgb.toString(16).padStart(6, "0");
    info.frames++;
    if (!haveFrame) {
      haveFrame = true;
      info.firstFrameMs = performance.now();
      info.state = "running";
      setStatus("");
    }
    draw();
  }

  // Crisp and the right shape: the picture is blown up by whole multiples
  // with hard edges (each at least as big as the destination needs), then
  // taken smoothly to its final size.
  function draw() {
    if (!display) return;
    const ratio = window.devicePixelRatio || 1;
    const outW = Math.max(1, Math.round(display.clientWidth * ratio));
    const outH = Math.max(1, Math.round(display.clientHeight * ratio));
    if (display.width !== outW || display.height !== outH) {
      display.width = outW;
      display.height = outH;
    }
    const ctx = display.getContext("2d");
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, outW, outH);
    if (!haveFrame) return;
    let areaW = outW, areaH = Math.floor(outW * 3 / 4);
    if (areaH > outH) {
      areaH = outH;
      areaW = Math.floor(outH * 4 / 3);
    }
    const areaX = Math.floor((outW - areaW) / 2), areaY = Math.floor((outH - areaH) / 2);
    ctx.fillStyle = border;
    ctx.fillRect(areaX, areaY, areaW, areaH);
    const w = frame.width, h = frame.height;
    const dw = Math.round(areaW * kActiveShare), dh = Math.round(areaH * kActiveShare);
    const kx = Math.max(1, Math.ceil(dw / w)), ky = Math.max(1, Math.ceil(dh / h));
    if (prescaled.width !== w * kx || prescaled.height !== h * ky) {
      prescaled.width = w * kx;
      prescaled.height = h * ky;
    }
    const pctx = prescaled.getContext("2d");
    pctx.imageSmoothingEnabled = false;
    pctx.drawImage(frame, 0, 0, w * kx, h * ky);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(prescaled, areaX + Math.floor((areaW - dw) / 2), areaY + Math.floor((areaH - dh) / 2), dw, dh);
  }

  // --- keys --------------------------------------------------------------------

  function pushKey(key) {
    const q = window.Module && Module.velmoraKeys;
    if (!q || q.length >= kMostQueuedKeys) return;
    q.push(key);
    if (Module.velmoraWake) Module.velmoraWake();
  }

  // A key name ("Enter", "Ctrl+Left"), a typed character's code point, or
  // null for keys the magazine does not take.
  function keyFor(e) {
    if (e.metaKey) return null;
    if (e.ctrlKey && !e.altKey) return kCtrlKeys[e.key] || null;
    if (e.altKey && !e.ctrlKey) return null;
    if (kNamedKeys[e.key]) return kNamedKeys[e.key];
    const chars = Array.from(e.key);
    return chars.length === 1 ? chars[0].codePointAt(0) : null;
  }

  function onKeyDown(e) {
    if (e.altKey && e.key === "Enter") {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    const key = keyFor(e);
    if (key === null) return;
    e.preventDefault();
    startSound();
    pushKey(key);
  }

  // --- controls ------------------------------------------------------------------

  function startSound() {
    audio.start();
    updateSoundButton();
  }

  function updateSoundButton() {
    const on = audio.state() !== "none" && !audio.muted;
    const b = $("sound");
    b.textContent = on ? "Sound: on" : "Sound: off";
    b.setAttribute("aria-pressed", on ? "true" : "false");
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch((e) => console.warn("velmora: no full screen:", e.message));
    }
  }

  function offerFile(name, bytes) {
    const link = $("vote");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], {type: "text/plain"}));
    link.download = name;
    link.textContent = "Save your vote (" + name + ")";
    link.hidden = false;
    info.voteFile = name;
  }

  function ended(code, message) {
    info.state = "ended";
    info.exitCode = code;
    info.message = message;
    if (message) setStatus(message);
  }

  function wirePage() {
    display = $("display");
    window.addEventListener("keydown", onKeyDown, true);
    new ResizeObserver(draw).observe($("screen"));
    // Touch screens grant sound only at the end of a tap, not at its start.
    for (const type of ["pointerup", "touchend"]) {
      document.addEventListener(type, () => { if (audio.state() !== "none") startSound(); }, true);
    }
    document.addEventListener("fullscreenchange", () => {
      $("fullscreen").textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
      draw();
    });
    $("screen").addEventListener("pointerdown", () => {
      startSound();
      $("screen").focus();
    });
    $("sound").addEventListener("click", () => {
      if (audio.state() === "none") {
        audio.setMuted(false);
      } else {
        audio.setMuted(!audio.muted);
      }
      startSound();
      $("screen").focus();
    });
    $("fullscreen").hidden = !document.fullscreenEnabled;
    $("fullscreen").addEventListener("click", () => {
      startSound();
      toggleFullscreen();
      $("screen").focus();
    });
    for (const b of document.querySelectorAll("#touchkeys button")) {
      b.addEventListener("pointerdown", (e) => {
        e.preventDefault();
        startSound();
        pushKey(b.dataset.key);
      });
    }
    const coarse = window.matchMedia && window.matchMedia("(pointer: coarse)");
    if (coarse && coarse.matches) document.body.classList.add("touch");
    window.addEventListener("touchstart", () => {
      if (!document.body.classList.contains("touch")) {
        document.body.classList.add("touch");
        draw();
      }
    }, {passive: true});
    $("screen").focus();
    draw();
  }

  // Starts the program from its bytes, the pack's and the sound module's; the
  // program's script (velmora.js) is loaded after this.
  function run(wasm, pack, sound) {
    if (!display) wirePage();
    audio.setProgram(sound);
    window.Module = {
      wasmBinary: wasm,
      preRun: [() => Module.FS.writeFile("/velmora.vlm", pack)],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => {
        info.state = "failed";
        setStatus("The program stopped: " + what);
      },
      velmoraKeys: [],
      velmoraWake: null,
      velmoraPresent: present,
      velmoraSoundWanted: () => audio.wanted(),
      velmoraPlay: (samples) => audio.play(samples),
      velmoraOfferFile: offerFile,
      velmoraEnded: ended,
    };
  }

  // The site: fetches the program and the pack beside the page.
  async function load() {
    wirePage();
    try {
      const files = ["velmora.wasm", "velmora.vlm", "velmora-sound.wasm"];
      const [wasm, pack, sound] = await Promise.all(files.map(async (name) => {
        const r = await fetch(name);
        if (!r.ok) throw new Error(name + ": " + r.status + " " + r.statusText);
        return new Uint8Array(await r.arrayBuffer());
      }));
      run(wasm, pack, sound);
      const script = document.createElement("script");
      script.src = "velmora.js";
      document.body.appendChild(script);
    } catch (e) {
      info.state = "failed";
      setStatus("Cannot load the issue: " + e.message);
    }
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  return {
    load,
    run,
    fromBase64,
    pushKey,
    info: () => Object.assign({}, info, {audio: Object.assign({state: audio.state(), muted: audio.muted, posted: audio.posted}, audio.stats)}),
    frameCanvas: frame,
  };
})();
