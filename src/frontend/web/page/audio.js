// The page's sound: the machine's samples (mono, 16-bit, at the FM chip's
// rate) go to an audio worklet that plays them from a short queue. Browsers
// allow sound only after a key press or a click, so the page calls start()
// from its first one; until then the host throws the samples away.
"use strict";

// Runs in the audio thread (loaded from a Blob, so that the page also works
// when opened from disk).
function velmoraFeedProcessor() {
  class VelmoraFeed extends AudioWorkletProcessor {
    constructor() {
      super();
      this.chunks = [];
      this.offset = 0;  // into chunks[0]
      this.queued = 0;  // samples waiting
      this.playing = false;
      // Play once this much is queued (and again after running dry); drop
      // the oldest samples beyond the most, so the delay stays short when
      // the machine runs ahead of the sound card.
      this.startSamples = Math.round(sampleRate * 0.04);
      this.mostSamples = Math.round(sampleRate * 0.15);
      this.received = 0;
      this.played = 0;
      this.peak = 0;
      this.sinceReport = 0;
      this.port.onmessage = (e) => this.take(e.data);
    }
    take(samples) {
      this.chunks.push(samples);
      this.queued += samples.length;
      this.received += samples.length;
      for (let i = 0; i < samples.length; ++i) this.peak = Math.max(this.peak, Math.abs(samples[i]));
      while (this.queued > this.mostSamples) {
        const drop = Math.min(this.queued - this.startSamples, this.chunks[0].length - this.offset);
        this.offset += drop;
        this.queued -= drop;
        if (this.offset === this.chunks[0].length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
    }
    process(inputs, outputs) {
      const out = outputs[0][0];
      let i = 0;
      if (!this.playing && this.queued >= this.startSamples) this.playing = true;
      if (this.playing) {
        while (i < out.length && this.chunks.length > 0) {
          const chunk = this.chunks[0];
          const n = Math.min(out.length - i, chunk.length - this.offset);
          out.set(chunk.subarray(this.offset, this.offset + n), i);
          i += n;
          this.offset += n;
          this.queued -= n;
          this.played += n;
          if (this.offset === chunk.length) {
            this.chunks.shift();
            this.offset = 0;
          }
        }
        if (i < out.length) this.playing = false;  // ran dry: gather a cushion again
      }
      out.fill(0, i);
      this.sinceReport += out.length;
      if (this.sinceReport >= sampleRate / 10) {
        this.sinceReport = 0;
        this.port.postMessage({received: this.received, played: this.played, peak: this.peak});
      }
      return true;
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
    // Linear resampling state, for a browser that will not run at the chip's
    // rate: the position between the last sample and the next.
    this.phase = 0;
    this.last = 0;
  }

  // From a key press or a click: makes (or wakes) the audio context.
  start() {
    if (this.ctx) {
      if (this.ctx.state === "suspended") this.ctx.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) return;
    try {
      this.ctx = new Context({sampleRate: this.sourceRateHz, latencyHint: "interactive"});
    } catch (e) {
      this.ctx = new Context({latencyHint: "interactive"});
    }
    const source = "(" + velmoraFeedProcessor.toString() + ")();";
    const url = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
    this.ctx.audioWorklet.addModule(url).then(() => {
      URL.revokeObjectURL(url);
      this.node = new AudioWorkletNode(this.ctx, "velmora-feed", {numberOfInputs: 0, outputChannelCount: [1]});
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
  }

  state() {
    return this.ctx ? this.ctx.state : "none";
  }

  // `samples`: Int16Array (a view into the program's memory; copied here).
  play(samples) {
    if (!this.wanted()) return;
    const rate = this.ctx.sampleRate;
    let out;
    if (rate === this.sourceRateHz) {
      out = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; ++i) out[i] = samples[i] / 32768;
    } else {
      const step = this.sourceRateHz / rate;
      const n = Math.floor((samples.length - this.phase) / step) + 1;
      out = new Float32Array(Math.max(0, n));
      let k = 0;
      let pos = this.phase;
      for (; pos < samples.length && k < out.length; pos += step) {
        const i = Math.floor(pos);
        const a = i === 0 ? this.last : samples[i - 1];
        const b = samples[i];
        const t = pos - i;
        out[k++] = (a + (b - a) * t) / 32768;
      }
      out = out.subarray(0, k);
      this.phase = pos - samples.length;
      this.last = samples[samples.length - 1];
    }
    this.posted += out.length;
    this.node.port.postMessage(out, [out.buffer]);
  }
}
