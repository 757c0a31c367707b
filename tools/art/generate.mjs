#!/usr/bin/env node
// Regenerates the built-in character "ombrin" (frames, manifest, thumbnail),
// the pack index, the window/tray icon, the installed application icons and the two
// built-in sounds.
//
//   node tools/art/generate.mjs            everything
//   node tools/art/generate.mjs --art      pictures only
//   node tools/art/generate.mjs --icons    installed application icons only
//   node tools/art/generate.mjs --sounds   sounds only

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Resvg } from "@resvg/resvg-js";
import { PNG } from "pngjs";
import { drawFrame } from "./rig.mjs";
import { encodeIndexed } from "./png8.mjs";
import { ANIMATIONS } from "./poses.mjs";
import { writeSounds } from "./sounds.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const ASSETS = path.join(ROOT, "assets");
const PACK = path.join(ASSETS, "characters", "ombrin");
// Installed into the hicolor theme; kept out of assets/, which is embedded in the executable.
const HICOLOR = path.join(ROOT, "packaging", "icons", "hicolor");
const ICON_NAME = "com.pimblet.app";
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const MANIFEST_HEAD = {
  schemaVersion: 2,
  id: "ombrin",
  name: "Pimblet Ombrin",
  version: "1.0.0",
  author: "Original artwork, bundled with the application",
  license: "Original artwork, bundled with the application",
  thumbnail: "thumbnail.png",
  frameSize: { width: 256, height: 256 },
  defaultScale: 0.5,
  facing: "right",
  anchor: { x: 0.5, y: 0.977 },
  hitbox: { x: 0.218, y: 0.05, width: 0.524, height: 0.942 },
  movement: { walkSpeed: 70, runSpeed: 150 },
};

// Rendered with resvg, stored as an indexed PNG (see png8.mjs).
function toPng(svg) {
  const png = PNG.sync.read(new Resvg(svg).render().asPng());
  return encodeIndexed(png.width, png.height, png.data);
}

const frameName = (i) => `${String(i + 1).padStart(3, "0")}.png`;

function writeArt() {
  fs.rmSync(PACK, { recursive: true, force: true });
  fs.mkdirSync(PACK, { recursive: true });
  const animations = {};
  let count = 0;
  for (const anim of ANIMATIONS) {
    let files = anim.files;
    if (!files) {
      const dir = path.join(PACK, anim.name);
      fs.mkdirSync(dir, { recursive: true });
      files = anim.frames.map((pose, i) => {
        fs.writeFileSync(path.join(dir, frameName(i)), toPng(drawFrame(pose)));
        count++;
        return `${anim.name}/${frameName(i)}`;
      });
    }
    animations[anim.name] = {
      format: "png-sequence",
      fps: anim.fps,
      loop: anim.loop,
      frames: files,
    };
  }
  fs.writeFileSync(
    path.join(PACK, "character.json"),
    JSON.stringify({ ...MANIFEST_HEAD, animations }, null, 2) + "\n",
  );

  const idle = ANIMATIONS.find((a) => a.name === "idle").frames[0];
  // thumbnail: the whole standing figure, a little zoomed
  fs.writeFileSync(
    path.join(PACK, "thumbnail.png"),
    toPng(drawFrame(idle, { viewBox: "24 44 208 208", width: 128, height: 128 })),
  );
  fs.writeFileSync(path.join(ASSETS, "icon.png"), toPng(drawIcon(44)));

  fs.writeFileSync(
    path.join(ASSETS, "characters", "index.json"),
    JSON.stringify(
      [{ id: "ombrin", name: "Pimblet Ombrin", thumbnail: "ombrin/thumbnail.png" }],
      null,
      2,
    ) + "\n",
  );
  console.log(
    `ombrin: ${Object.keys(animations).length} animations, ${count} frames -> ${path.relative(ROOT, PACK)}`,
  );
}

// The icon: head and body, cheerful, no legs.
function drawIcon(size) {
  const idle = ANIMATIONS.find((a) => a.name === "idle").frames[0];
  const iconPose = { ...idle, mouth: "grin", look: [0.2, 0] };
  return drawFrame(iconPose, { viewBox: "52 34 152 152", width: size, height: size });
}

function writeIcons() {
  fs.rmSync(HICOLOR, { recursive: true, force: true });
  for (const size of ICON_SIZES) {
    const dir = path.join(HICOLOR, `${size}x${size}`, "apps");
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, `${ICON_NAME}.png`), toPng(drawIcon(size)));
  }
  const scalable = path.join(HICOLOR, "scalable", "apps");
  fs.mkdirSync(scalable, { recursive: true });
  fs.writeFileSync(path.join(scalable, `${ICON_NAME}.svg`), drawIcon(256) + "\n");
  console.log(`icons: ${ICON_SIZES.join(", ")} px and scalable -> ${path.relative(ROOT, HICOLOR)}`);
}

const args = new Set(process.argv.slice(2));
const all = !args.has("--art") && !args.has("--sounds") && !args.has("--icons");
if (all || args.has("--art")) writeArt();
if (all || args.has("--icons")) writeIcons();
if (all || args.has("--sounds")) {
  for (const f of writeSounds(path.join(ASSETS, "sounds")))
    console.log(
      `sound: ${path.relative(ROOT, f.path)} (${f.seconds.toFixed(2)} s, peak ${f.peak.toFixed(2)})`,
    );
}
