#!/usr/bin/env node
// Renders every animation of the built-in character into one labelled sheet,
// build/contact-sheet.png: one row per animation, frames at on-screen size
// (128 px), rows alternating light and dark backgrounds so the outline can be
// judged against both.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Resvg } from "@resvg/resvg-js";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const PACK = path.join(ROOT, "assets", "characters", "ombrin");
const OUT = path.join(ROOT, "build", "contact-sheet.png");

const CELL = 128;
const LABEL = 170;
const PAD = 6;

const manifest = JSON.parse(fs.readFileSync(path.join(PACK, "character.json"), "utf8"));
const entries = Object.entries(manifest.animations);
const maxFrames = Math.max(...entries.map(([, a]) => a.frames.length));
const rowH = CELL + 2 * PAD;
const width = LABEL + maxFrames * (CELL + PAD) + PAD;
const height = entries.length * rowH;

const esc = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;");
const dataUri = (file) =>
  `data:image/png;base64,${fs.readFileSync(path.join(PACK, file)).toString("base64")}`;

let body = "";
entries.forEach(([name, anim], r) => {
  const y = r * rowH;
  const dark = r % 2 === 1;
  body += `<rect x="0" y="${y}" width="${width}" height="${rowH}" fill="${dark ? "#2a2a33" : "#ececf2"}"/>`;
  const ink = dark ? "#f2f2f7" : "#1d1d24";
  body += `<text x="12" y="${y + rowH / 2 - 4}" font-family="DejaVu Sans" font-size="20" font-weight="bold" fill="${ink}">${esc(name)}</text>`;
  body += `<text x="12" y="${y + rowH / 2 + 20}" font-family="DejaVu Sans" font-size="13" fill="${ink}" opacity="0.75">${anim.frames.length} fr · ${anim.fps} fps${anim.loop ? " · loop" : ""}</text>`;
  anim.frames.forEach((file, i) => {
    const x = LABEL + i * (CELL + PAD);
    body += `<rect x="${x}" y="${y + PAD}" width="${CELL}" height="${CELL}" fill="none" stroke="${dark ? "#44444f" : "#d0d0da"}"/>`;
    body += `<image x="${x}" y="${y + PAD}" width="${CELL}" height="${CELL}" href="${dataUri(file)}"/>`;
    body += `<text x="${x + 4}" y="${y + PAD + 14}" font-family="DejaVu Sans" font-size="11" fill="${ink}" opacity="0.6">${esc(file)}</text>`;
  });
});

const svg = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${body}</svg>`;
const png = new Resvg(svg, { font: { loadSystemFonts: true, defaultFontFamily: "DejaVu Sans" } })
  .render()
  .asPng();
fs.mkdirSync(path.dirname(OUT), { recursive: true });
fs.writeFileSync(OUT, png);
console.log(OUT);
