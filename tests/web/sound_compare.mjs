// Compares what the web edition's audio worklet played with the headless
// recording of the same stretch of the program: gaps, the stretch that fits,
// the notes (short-time spectra) and the loudness moment by moment. Used by
// browser_test.mjs.
import fs from "node:fs";

export const kMachineRateHz = 49716;

// The samples of a 16-bit mono WAV file.
export function readWav(file) {
  const bytes = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "data") {
      const data = bytes.subarray(at + 8, at + 8 + size);
      return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + (data.length & ~1)));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(file + ": no data");
}

// Where the music starts: the first sample louder than a click of the boot.
export function musicStart(s) {
  for (let i = 0; i < s.length; ++i) if (Math.abs(s[i]) > 300) return i;
  return -1;
}

// Runs of silence of `shortest` samples or more in s[from, to): [start, end)
// of each.
export function gaps(s, shortest, from = 0, to = s.length) {
  const found = [];
  let run = 0;
  for (let i = from; i <= to; ++i) {
    if (i < to && s[i] === 0) {
      ++run;
    } else {
      if (run >= shortest) found.push([i - run, i]);
      run = 0;
    }
  }
  return found;
}

export function peak(s, from, to) {
  let p = 0;
  for (let i = Math.max(0, from); i < Math.min(s.length, to); ++i) p = Math.max(p, Math.abs(s[i]));
  return p;
}

// `count` samples of `played` from `start`, read `step` samples per sample
// (linear interpolation).
function stretched(played, start, step, count) {
  const out = new Float64Array(count);
  for (let k = 0; k < count; ++k) {
    const at = start + k * step, i = Math.floor(at), t = at - i;
    const a = played[i] || 0, b = played[i + 1] || 0;
    out[k] = a + (b - a) * t;
  }
  return out;
}

// Magnitude spectra of Hann-windowed frames of `size` every `hop` samples.
function spectra(s, size = 4096, hop = 2048) {
  const window = Float64Array.from({length: size}, (_, i) => 0.5 - 0.5 * Math.cos(2 * Math.PI * i / size));
  const frames = [];
  const re = new Float64Array(size), im = new Float64Array(size);
  for (let at = 0; at + size <= s.length; at += hop) {
    for (let i = 0; i < size; ++i) {
      re[i] = s[at + i] * window[i];
      im[i] = 0;
    }
    fft(re, im);
    frames.push(Float64Array.from({length: size / 2 + 1}, (_, k) => Math.hypot(re[k], im[k])));
  }
  return frames;
}

// In place, radix 2.
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = -2 * Math.PI / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; ++k) {
        const wr = Math.cos(angle * k), wi = Math.sin(angle * k);
        const a = i + k, b = a + len / 2;
        const xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

function similarity(a, b) {
  let ab = 0, aa = 0, bb = 0;
  for (let k = 0; k < a.length; ++k) {
    ab += a[k] * b[k];
    aa += a[k] * a[k];
    bb += b[k] * b[k];
  }
  return ab / (Math.sqrt(aa * bb) + 1e-9);
}

const mean = (xs) => xs.reduce((s, x) => s + x, 0) / xs.length;

// `played` at `playedRateHz` against the machine's own `reference`, over
// `seconds` from each one's music start. The stretch is found (the played
// sound read at the machine's rate times it fits best); each moment is then
// compared with the recording up to `slackMs` either side, as a device whose
// pace wanders moves it that far.
export function compareWithReference(played, playedRateHz, reference, seconds, slackMs = 80) {
  const startP = musicStart(played), startR = musicStart(reference);
  const count = Math.floor(seconds * kMachineRateHz);
  const ref = Float64Array.from(reference.subarray(startR, startR + count));
  const nominal = playedRateHz / kMachineRateHz;
  const refSpectra = spectra(ref, 4096, 8192);
  let best = 1, bestFit = -1;
  for (let st = 0.94; st <= 1.0601; st += 0.002) {
    const fit = mean(spectra(stretched(played, startP, nominal * st, count), 4096, 8192)
      .map((f, j) => similarity(f, refSpectra[j])));
    if (fit > bestFit) [best, bestFit] = [st, fit];
  }
  const back = stretched(played, startP, nominal * best, count);
  const hop = 1024, slack = Math.ceil(slackMs * kMachineRateHz / 1000 / hop);
  const backSpectra = spectra(back, 4096, hop);
  const notes = refSpectra.map((f, j) => {
    let m = 0;
    for (let k = Math.max(0, j * 8 - slack); k <= Math.min(backSpectra.length - 1, j * 8 + slack); ++k) {
      m = Math.max(m, similarity(backSpectra[k], f));
    }
    return m;
  });
  // Loudness in 40 ms steps against the recording's range about that moment.
  const step = Math.round(kMachineRateHz * 0.04), reach = Math.ceil(slackMs / 40), n = Math.floor(count / step);
  const rms = (s, i) => Math.sqrt(mean(Array.from(s.subarray(i * step, (i + 1) * step), (x) => x * x)));
  const loudRef = Array.from({length: n}, (_, i) => rms(ref, i));
  let quiet = 0, loud = 0;
  for (let i = reach; i < n - reach; ++i) {
    const around = loudRef.slice(i - reach, i + reach + 1);
    const lo = Math.min(...around), hi = Math.max(...around), heard = rms(back, i);
    if (heard < 0.5 * lo && lo > 200) ++quiet;
    if (heard > 2 * hi + 50) ++loud;
  }
  return {stretch: best, notesMin: Math.min(...notes), notesMean: mean(notes), quiet, loud, steps: n - 2 * reach};
}
