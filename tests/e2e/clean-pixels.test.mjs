// What the companion window really shows, read back from the X server: after every pose
// change it holds the current frame and nothing of an earlier one, at scale 1 and 2; and a
// reminder's bubble shows together with the pose that delivers it. Without a compositing
// manager transparent pixels read back black, so the window is compared with the current
// frame drawn over black at the window's scale.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  captureWindow,
  changeDatabase,
  clipOf,
  findWindow,
  makeHome,
  ROOT,
  sleep,
  startDriver,
  storeSettings,
  waitFor,
  watchDrawing,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

// Slow animation, no roaming and no sleep: the character stays put and each frame stays
// long enough to be captured.
const STILL = {
  behavior: { roamMode: "never", sleepWhenIdle: false },
  character: { animationSpeed: 0.25 },
};
/** A pixel brighter than this (sum of R, G, B) is drawn; darker is the black background. */
const LIT = 48;
/** Antialiased edges and filtering may spread this far (device pixels) past the frame. */
const EDGE = 2;

const frames = new Map();
function framePng(url) {
  const path = new URL(url).pathname; // pimblet://localhost/characters/…
  if (!frames.has(path)) frames.set(path, PNG.sync.read(readFileSync(join(ROOT, "assets", path))));
  return frames.get(path);
}

/**
 * The frame drawn over black in a window of `width` x `height` device pixels at `scale`:
 * per pixel, the most any source pixel under it covers (0..255) and its colour.
 */
function expectedImage(drawing, scale, width, height) {
  const src = framePng(drawing.frame);
  const cover = new Uint8Array(width * height);
  const full = new Uint8Array(width * height);
  const colour = new Float32Array(width * height * 3);
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      // The pixel's extent in the frame, as fractions of the box.
      let u0 = (px / scale - drawing.x) / drawing.width;
      let u1 = ((px + 1) / scale - drawing.x) / drawing.width;
      const v0 = (py / scale - drawing.y) / drawing.height;
      const v1 = ((py + 1) / scale - drawing.y) / drawing.height;
      if (u1 <= 0 || u0 >= 1 || v1 <= 0 || v0 >= 1) continue;
      if (drawing.mirrored) [u0, u1] = [1 - u1, 1 - u0];
      const x0 = Math.max(0, Math.floor(u0 * src.width));
      const x1 = Math.min(src.width, Math.max(x0 + 1, Math.ceil(u1 * src.width)));
      const y0 = Math.max(0, Math.floor(v0 * src.height));
      const y1 = Math.min(src.height, Math.max(y0 + 1, Math.ceil(v1 * src.height)));
      let most = 0;
      let least = 255;
      let r = 0;
      let g = 0;
      let b = 0;
      for (let sy = y0; sy < y1; sy++) {
        for (let sx = x0; sx < x1; sx++) {
          const i = (sy * src.width + sx) * 4;
          const a = src.data[i + 3];
          most = Math.max(most, a);
          least = Math.min(least, a);
          r += (src.data[i] * a) / 255;
          g += (src.data[i + 1] * a) / 255;
          b += (src.data[i + 2] * a) / 255;
        }
      }
      const n = (x1 - x0) * (y1 - y0);
      const at = py * width + px;
      cover[at] = most;
      full[at] = least === 255 ? 1 : 0;
      colour[at * 3] = r / n;
      colour[at * 3 + 1] = g / n;
      colour[at * 3 + 2] = b / n;
    }
  }
  return { cover, full, colour };
}

/** Whether any pixel within `radius` of (x, y) is set in `mask`. */
function near(mask, width, height, x, y, radius) {
  for (let dy = -radius; dy <= radius; dy++) {
    for (let dx = -radius; dx <= radius; dx++) {
      const nx = x + dx;
      const ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < width && ny < height && mask[ny * width + nx]) return true;
    }
  }
  return false;
}

/**
 * Ghosts: lit pixels farther than EDGE from anything the current frame covers. Match: of
 * the pixels the frame covers fully (away from its edges), the share whose colour is the
 * frame's, so the frame shown is the current one, flipped the right way.
 */
function compare(png, drawing, scale) {
  const { width, height, data } = png;
  const want = expectedImage(drawing, scale, width, height);
  let ghosts = 0;
  let solid = 0;
  let matching = 0;
  const ghostAt = [];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * width + x;
      const i = at * 4;
      const lit = data[i] + data[i + 1] + data[i + 2] > LIT;
      if (lit && !near(want.cover, width, height, x, y, EDGE)) {
        ghosts++;
        if (ghostAt.length < 5) ghostAt.push([x, y]);
      }
    }
  }
  // Interior pixels: fully covered, and so are their neighbours.
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      const at = y * width + x;
      if (!(want.full[at] && want.full[at - 1] && want.full[at + 1])) continue;
      if (!(want.full[at - width] && want.full[at + width])) continue;
      solid++;
      const i = at * 4;
      const diff =
        Math.abs(data[i] - want.colour[at * 3]) +
        Math.abs(data[i + 1] - want.colour[at * 3 + 1]) +
        Math.abs(data[i + 2] - want.colour[at * 3 + 2]);
      if (diff < 90) matching++;
    }
  }
  return { ghosts, ghostAt, solid, match: solid ? matching / solid : 0 };
}

async function companion() {
  const id = await waitFor("the companion window", () => findWindow("Pimblet"));
  await waitFor("the window mapped", async () => (await windowGeometry(id)).mapped);
  return id;
}

/**
 * Captures the window while one list has been in force for a while and stays so until
 * the capture is read: returns the picture and what it should show.
 */
async function captureSettled(home, id, drawn, name) {
  for (let attempt = 0; attempt < 40; attempt++) {
    const before = await drawn();
    const main = before.characters?.at(-1);
    if (!main || before.now - before.at < 250) {
      await sleep(100);
      continue;
    }
    const file = await captureWindow(id, join(home.base, name));
    const afterwards = await drawn();
    if (afterwards.seq !== before.seq) continue;
    return { png: PNG.sync.read(readFileSync(file)), drawing: main, file };
  }
  throw new Error("the drawing never held still long enough to be captured");
}

for (const scale of [1, 2]) {
  describe(`the companion window at GDK_SCALE=${scale}`, () => {
    let home;
    let driver;
    let drawn;
    let id;

    before(async () => {
      home = makeHome();
      home.env.GDK_SCALE = String(scale);
      await storeSettings(home, STILL);
      driver = await startDriver(home);
      drawn = await watchDrawing(driver);
      id = await companion();
    });
    after(async () => {
      await driver?.quit();
      home.remove();
    });

    test("shows only the current frame after each of many pose changes", async (t) => {
      const seen = [];
      let changes = 0;
      let last = null;
      const check = async (label) => {
        const shot = await captureSettled(home, id, drawn, `${label}.png`);
        const result = compare(shot.png, shot.drawing, scale);
        const pose = `${clipOf(shot.drawing.frame)}${shot.drawing.mirrored ? " (mirrored)" : ""}`;
        seen.push(`${label}: ${pose} ghosts=${result.ghosts} match=${result.match.toFixed(2)}`);
        assert.equal(
          result.ghosts,
          0,
          `${label}: ${result.ghosts} pixels of an earlier frame under ${shot.drawing.frame}, ` +
            `first at ${JSON.stringify(result.ghostAt)} (${shot.file})\n${seen.join("\n")}`,
        );
        assert.ok(result.solid > 500 * scale * scale, `${label}: too little of the frame drawn`);
        assert.ok(
          result.match > 0.9,
          `${label}: only ${(result.match * 100).toFixed(0)}% of ${shot.drawing.frame} as drawn`,
        );
        if (last !== null && shot.drawing.frame !== last) changes++;
        last = shot.drawing.frame;
      };

      await check("start");
      for (let round = 0; round < 6 && changes < 10; round++) {
        // A click plays a reaction (happy, laugh, wink, celebrate: never the same twice in
        // a row); then the character goes back to idle.
        // Under load a click can go unnoticed (or count as half a double click): click again.
        const reacted = async () => clipOf((await drawn()).characters?.at(-1)?.frame) !== "idle";
        for (let attempt = 0; attempt < 3 && !(await reacted()); attempt++) {
          const g = await windowGeometry(id);
          await xdotool(["mousemove", String(g.x + g.width / 2), String(g.y + g.height / 2)]);
          await sleep(150);
          await xdotool(["click", "1"]);
          await xdotool(["mousemove", "5", "5"]);
          await waitFor("a reaction", reacted, { timeout: 4000, interval: 50 }).catch(() => false);
        }
        assert.ok(await reacted(), `round ${round}: no reaction to three clicks`);
        await check(`reaction-${round}`);
        await waitFor(
          "idle again",
          async () => clipOf((await drawn()).characters?.at(-1)?.frame) === "idle",
          { timeout: 20000, interval: 100 },
        );
        await check(`idle-${round}`);
      }
      assert.ok(changes >= 10, `only ${changes} pose changes captured:\n${seen.join("\n")}`);

      // The window grows and shrinks with the character's scale: nothing stale is left
      // in the new size either way.
      for (const [label, characterScale] of [
        ["larger", 1.5],
        ["smaller", 1],
      ]) {
        const side = 128 * characterScale * scale;
        await driver.evaluate(
          `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: {
             event: "companion://settings-changed",
             payload: { ...args[0], character: { ...args[0].character, scale: args[1] } } } });
           return true;`,
          STILL,
          characterScale,
        );
        await waitFor(`the ${label} window`, async () => {
          const g = await windowGeometry(id);
          return g.width === side && g.height === side;
        });
        await check(label);
      }
      t.diagnostic(seen.join("; "));
    });
  });
}

describe("a reminder's bubble", () => {
  let home;
  let driver;
  let drawn;
  let id;

  before(async () => {
    home = makeHome();
    await storeSettings(home, STILL);
    await changeDatabase(home, (db) => {
      db.prepare("UPDATE reminders SET next_trigger = ? WHERE id = 'water'").run(
        Date.now() + 25000,
      );
    });
    driver = await startDriver(home);
    drawn = await watchDrawing(driver);
    id = await companion();
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  // The core draws the bubble with the character, in the same paint, and only once the
  // window has the size the list was laid out for.
  test("shows in the same captured frame as the pose that delivers it", async () => {
    // From the first capture with the bubble's taller window on, every capture shows the
    // bubble's white body above the character in the reminder's pose.
    const BUBBLE_BLOCK = 116;
    const whiteIn = (png, top, bottom) => {
      let n = 0;
      for (let y = top; y < bottom; y++) {
        for (let x = 0; x < png.width; x++) {
          const i = (y * png.width + x) * 4;
          if (png.data[i] > 240 && png.data[i + 1] > 240 && png.data[i + 2] > 240) n++;
        }
      }
      return n;
    };
    const tall = [];
    const deadline = Date.now() + 60000;
    while (Date.now() < deadline && tall.length < 6) {
      const before = await drawn();
      let file = await captureWindow(id, join(home.base, `bubble-${tall.length}.png`));
      let png = PNG.sync.read(readFileSync(file));
      // Without a compositing manager the X server shows a window that has just grown
      // before GTK has painted it: read it once more before calling the bubble missing.
      if (png.height >= BUBBLE_BLOCK + 128 && whiteIn(png, 0, BUBBLE_BLOCK) <= 4000) {
        file = await captureWindow(id, join(home.base, `bubble-${tall.length}-again.png`));
        png = PNG.sync.read(readFileSync(file));
      }
      const afterwards = await drawn();
      if (png.height >= BUBBLE_BLOCK + 128) {
        tall.push({
          png,
          file,
          white: whiteIn(png, 0, BUBBLE_BLOCK),
          clips: [before, afterwards].map((d) => clipOf(d.characters?.at(-1)?.frame)),
          // The frame in force throughout the capture, when it did not change meanwhile.
          drawing: before.seq === afterwards.seq ? before.characters?.at(-1) : null,
        });
      }
    }
    assert.ok(tall.length > 0, "the bubble's window never appeared");
    for (const shot of tall) {
      // The body alone is some 240 x 40 white pixels.
      assert.ok(
        shot.white > 4000,
        `a tall window without its bubble: ${shot.file} (${shot.white})`,
      );
      // Its pose, or the follow-up a third of the way in.
      for (const clip of shot.clips) assert.ok(["wave", "drink"].includes(clip), shot.clips);
      if (shot.drawing) {
        const result = compare(shot.png, shot.drawing, 1);
        assert.ok(result.match > 0.9, `the pose is not drawn under the bubble: ${shot.file}`);
      }
    }
  });

  test("leaves nothing of itself behind when it closes", async () => {
    await waitFor(
      "the bubble to close",
      async () =>
        (await windowGeometry(id)).height === 128 &&
        clipOf((await drawn()).characters?.at(-1)?.frame) === "idle",
      { timeout: 20000, interval: 200 },
    );
    const shot = await captureSettled(home, id, drawn, "closed.png");
    const result = compare(shot.png, shot.drawing, 1);
    assert.equal(result.ghosts, 0, `stale pixels after the bubble: ${shot.file}`);
    assert.ok(result.match > 0.9);
  });
});
