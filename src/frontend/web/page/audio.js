// The page's sound: the machine's samples (mono, 16-bit, at the FM chip's
// rate) go to an audio worklet, which plays them at the audio context's own
// pace through the sound module (velmora-sound.wasm: the window's resampler
// and queue). The context's consumption sets the pace; the samples are
// resampled with a ratio that follows the queue's level slowly, so nothing is
// dropped and no silence is put in while the page keeps up. Browsers allow
// sound only after a key press or a click, so the page calls start() from its
// first one; until then the host throws the samples away.
"use strict";

// Runs in the audio thread (loaded from a data: URL, so that the page also
// works when opened from disk). The sound module comes in the node's options.
function velmoraFeedProcessor() {
  // How often the worklet tells the page how the sound goes.
  const kReportS = 0.1;
  // The context's clock falling this far behind the wall clock (or three of
  // the device's buffers, if more) means the audio thread stood still.
  const kBehindS = 0.1;
  // How fast the context's clock may fall behind the wall clock by itself:
  // far more than any device's runs slow.
  const kDriftPerS = 0.1;

  class VelmoraFeed extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const o = options.processorOptions;
      const imports = {
        env: {emscripten_notify_memory_growth: () => {}},
        wasi_snapshot_preview1: {proc_exit: (code) => { throw new Error("the sound module stopped: " + code); }},
      };
      this.sound = new WebAssembly.Instance(new WebAssembly.Module(o.program), imports).exports;
      this.sound._initialize();
      this.exchangeAt = this.sound.sound_open(o.sourceRateHz, sampleRate, o.deviceChunk, o.marginMs);
      this.exchangeSize = this.sound.sound_exchange_samples();
      this.received = 0;
      this.played = 0;
      this.peak = 0;
      this.underruns = 0;
      this.skips = 0;
      this.sinceReport = 0;
      this.wallStartS = Date.now() / 1000 - currentFrame / sampleRate;
      this.lastWallS = Date.now() / 1000;
      this.behindS = 0;  // the context's clock behind the wall clock, when it runs on time
      this.behindMostS = Math.max(kBehindS, 3 * o.deviceChunk / sampleRate);
      this.behindAgainS = Math.max(kBehindS / 4, 1.5 * o.deviceChunk / sampleRate);  // caught up
      this.catchingUp = false;
      this.catchingUpSinceS = 0;
      this.lastTakeS = 0;  // when the machine's samples came last
      this.held = [];  // the machine's samples that came while it catches up
      this.port.onmessage = (e) => {
        if (e.data === "paused") this.sound.sound_pause_on_purpose();
        else this.take(e.data);
      };
    }
    // The samples going in and out of the module (a new view after its
    // memory grew).
    exchange(count) {
      return new Int16Array(this.sound.memory.buffer, this.exchangeAt, count);
    }
    // The device's clock, as the module sees it: the context's. (When the
    // audio thread stops, the browser renders what it missed as soon as it
    // runs again, and the machine's samples sent meanwhile arrive with it.)
    now() {
      return currentFrame / sampleRate;
    }
    // The context's clock falling far behind the wall clock between two
    // renderings means the device or the audio thread stood still. A device
    // that stood just goes on: the machine's samples kept coming meanwhile,
    // and the queue fades past the backlog. After the audio thread stood,
    // though, the browser renders what it missed at once, and the samples
    // sent meanwhile come at once too: they wait until the context has
    // caught up, so that its queue runs dry once (one fade out, one fade in
    // on the present) rather than taking them as a backlog to skip and then
    // running dry as well.
    noteCatchingUp() {
      const wallS = Date.now() / 1000;
      const behindS = wallS - this.wallStartS - currentFrame / sampleRate;
      const late = behindS - this.behindS;
      if (this.catchingUp) {
        if (late < this.behindAgainS || wallS - this.catchingUpSinceS > this.behindMostS) {
          // Caught up, or the context goes on from where it stood after all.
          if (late >= this.behindAgainS) this.behindS = behindS;
          this.catchingUp = false;
          for (const samples of this.held.splice(0)) this.push(samples);
        }
      } else if (late > this.behindMostS) {
        if (this.lastTakeS > this.lastWallS + kBehindS / 2) {
          this.behindS = behindS;  // the thread ran meanwhile: the device stood
        } else {
          this.catchingUp = true;
          this.catchingUpSinceS = wallS;
        }
      } else {
        this.behindS = Math.min(behindS, this.behindS + (wallS - this.lastWallS) * kDriftPerS);
      }
      this.lastWallS = wallS;
    }
    take(samples) {
      this.received += samples.length;
      this.lastTakeS = Date.now() / 1000;
      if (this.catchingUp) {
        this.held.push(samples);
      } else {
        this.push(samples);
      }
    }
    push(samples) {
      for (let at = 0; at < samples.length; at += this.exchangeSize) {
        const part = samples.subarray(at, at + this.exchangeSize);
        this.exchange(part.length).set(part);
        this.sound.sound_push(part.length, this.now());
      }
    }
    process(inputs, outputs) {
      const out = outputs[0][0];
      this.noteCatchingUp();
      const count = out.length;
      this.sound.sound_pull(count, this.now());
      const samples = this.exchange(count);
      for (let i = 0; i < count; ++i) {
        out[i] = samples[i] / 32768;
        this.peak = Math.max(this.peak, Math.abs(out[i]));
      }
      this.played += count;
      this.sinceReport += out.length;
      if (this.sinceReport >= sampleRate * kReportS) {
        this.sinceReport = 0;
        this.report();
      }
      return true;
    }
    report() {
      const at = this.sound.sound_take_stats() / 8;
      const [levelMinMs, levelMaxMs, ratioMin, ratioMax, underruns, skips, targetMs] =
        new Float64Array(this.sound.memory.buffer, at * 8, 7);
      this.underruns += underruns;
      this.skips += skips;
      const message = {
        received: this.received, played: this.played, peak: this.peak, underruns: this.underruns, skips: this.skips,
        levelMinMs, levelMaxMs, ratioMin, ratioMax, targetMs,
      };
      this.port.postMessage(message);
    }
  }
  registerProcessor("velmora-feed", VelmoraFeed);
}

class VelmoraAudio {
  constructor(sourceRateHz) {
    this.sourceRateHz = sourceRateHz;
    this.ctx = null;
    this.node = null;
    this.muted = false;
    this.stats = {received: 0, played: 0, peak: 0};  // as the worklet last reported them
    this.posted = 0;  // samples sent to the worklet
    // The sound module's bytes, from the page's loader (setProgram).
    this.program = new Promise((resolve) => { this.setProgram = resolve; });
    // Kept beyond what the device takes at once, for the moments the page's
    // program gets the CPU late (timers, drawing, the garbage collector).
    this.marginMs = 60;
  }

  // From a key press or a click: makes (or wakes) the audio context.
  start() {
    if (this.ctx) {
      if (this.ctx.state === "suspended") this.ctx.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) return;
    // At the device's own rate: the one resampling is the sound module's.
    this.ctx = new Context({latencyHint: "interactive"});
    const source = "(" + velmoraFeedProcessor.toString() + ")();";
    // A data: URL, not a Blob's: a page opened from disk has no origin, and
    // the browser will not load a worklet from a Blob it made there.
    const url = "data:text/javascript;charset=utf-8," + encodeURIComponent(source);
    Promise.all([this.ctx.audioWorklet.addModule(url), this.program]).then(([, program]) => {
      const rate = this.ctx.sampleRate;
      this.node = new AudioWorkletNode(this.ctx, "velmora-feed", {
        numberOfInputs: 0,
        outputChannelCount: [1],
        processorOptions: {
          program,
          sourceRateHz: this.sourceRateHz,
          // What the context renders at once for the device.
          deviceChunk: Math.max(128, Math.round((this.ctx.baseLatency || 0) * rate)),
          marginMs: this.marginMs,
        },
      });
      this.node.onprocessorerror = () => console.warn("velmora: the sound stopped");
      this.node.port.onmessage = (e) => { this.stats = e.data; };
      this.node.connect(this.ctx.destination);
    }).catch((e) => console.warn("velmora: no sound:", e));
  }

  // Whether the host should hand over its samples now.
  wanted() {
    return this.node !== null && !this.muted && this.ctx.state === "running";
  }

  setMuted(muted) {
    this.muted = muted;
    // The worklet goes on playing out its queue; the silence after it is
    // the reader's choice, not a late program.
    if (muted && this.node) this.node.port.postMessage("paused");
  }

  state() {
    return this.ctx ? this.ctx.state : "none";
  }

  // `samples`: Int16Array (a view into the program's memory; copied here).
  play(samples) {
    if (!this.wanted()) return;
    const copy = samples.slice();
    this.posted += copy.length;
    this.node.port.postMessage(copy, [copy.buffer]);
  }
}
