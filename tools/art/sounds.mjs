// The two built-in sounds, synthesised: a soft two-note reminder chime and a
// brighter alarm alert. Both are 16-bit PCM mono WAV at 44.1 kHz, normalised
// below full scale and faded at both ends so they start and stop without a
// click. Run directly (`node tools/art/sounds.mjs`) or through generate.mjs.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const RATE = 44100;
const PEAK = 0.85;

// A bell-like note: a few partials with their own decay, fast attack.
function note(buf, start, freq, { dur, decay, partials, attack = 0.006, gain = 1 }) {
  const s0 = Math.round(start * RATE);
  const n = Math.min(buf.length - s0, Math.round(dur * RATE));
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    const env = Math.min(1, t / attack);
    let v = 0;
    // [frequency multiple, amplitude, decay relative to the fundamental's]
    for (const [mult, amp, rel = 1] of partials)
      v += amp * Math.sin(2 * Math.PI * freq * mult * t) * Math.exp(-t / (decay * rel));
    buf[s0 + i] += gain * env * v;
  }
}

function finish(buf, fadeIn = 0.004, fadeOut = 0.06) {
  let peak = 0;
  for (const v of buf) peak = Math.max(peak, Math.abs(v));
  const k = peak > 0 ? PEAK / peak : 0;
  const nIn = Math.round(fadeIn * RATE);
  const nOut = Math.round(fadeOut * RATE);
  for (let i = 0; i < buf.length; i++) {
    let g = k;
    if (i < nIn) g *= 0.5 - 0.5 * Math.cos((Math.PI * i) / nIn);
    const j = buf.length - 1 - i;
    if (j < nOut) g *= 0.5 - 0.5 * Math.cos((Math.PI * j) / nOut);
    buf[i] *= g;
  }
  return buf;
}

export function chime() {
  const buf = new Float64Array(Math.round(0.81 * RATE));
  const bell = {
    dur: 0.81,
    decay: 0.28,
    partials: [
      [1, 1],
      [2, 0.22, 0.5],
      [3, 0.06, 0.35],
    ],
  };
  note(buf, 0.0, 783.99, { ...bell, gain: 0.85 }); // G5
  note(buf, 0.2, 1046.5, { ...bell, decay: 0.32 }); // C6
  return finish(buf);
}

export function alert() {
  const buf = new Float64Array(Math.round(0.77 * RATE));
  // three quick bright pings, high-low-high, with odd harmonics for edge
  const ping = {
    dur: 1,
    decay: 0.09,
    attack: 0.004,
    partials: [
      [1, 1],
      [2, 0.3, 0.6],
      [3, 0.25, 0.6],
      [5, 0.1, 0.4],
    ],
  };
  note(buf, 0.0, 1318.5, ping); // E6
  note(buf, 0.16, 1046.5, ping); // C6
  note(buf, 0.32, 1318.5, { ...ping, decay: 0.14 });
  return finish(buf);
}

export function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  for (let i = 0; i < samples.length; i++)
    data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32767))), i * 2);
  const h = Buffer.alloc(44);
  h.write("RIFF", 0, "ascii");
  h.writeUInt32LE(36 + data.length, 4);
  h.write("WAVE", 8, "ascii");
  h.write("fmt ", 12, "ascii");
  h.writeUInt32LE(16, 16); // fmt chunk size
  h.writeUInt16LE(1, 20); // PCM
  h.writeUInt16LE(1, 22); // mono
  h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(RATE * 2, 28); // byte rate
  h.writeUInt16LE(2, 32); // block align
  h.writeUInt16LE(16, 34); // bits per sample
  h.write("data", 36, "ascii");
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

export function writeSounds(dir) {
  fs.mkdirSync(dir, { recursive: true });
  return [
    ["chime.wav", chime()],
    ["alert.wav", alert()],
  ].map(([name, s]) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, wav(s));
    let peak = 0;
    for (const v of s) peak = Math.max(peak, Math.abs(v));
    return { path: file, seconds: s.length / RATE, peak };
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../assets/sounds");
  for (const f of writeSounds(dir))
    console.log(`${f.path} ${f.seconds.toFixed(2)} s peak ${f.peak.toFixed(2)}`);
}
