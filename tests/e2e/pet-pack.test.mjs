// A desktop-pet pack on the real executable: a .zip in the Shimeji layout, made here with
// the system `zip`, is chosen in the Character section, previewed, saved as a user avatar
// and put on; the companion then stands, falls and walks with the pack's own frames. A pack
// without walking frames is refused and leaves nothing behind. With
// PIMBLET_SCREENSHOTS=<folder> it saves a picture of the settings and the companion.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  findWindow,
  makeHome,
  pointerReachesRoot,
  screenshot,
  sleep,
  startDriver,
  storeSettings,
  waitFor,
  watchDrawing,
  windowGeometry,
  xdotool,
} from "./harness.mjs";
import { pages } from "./settings-driver.mjs";

const SHOTS = process.env.PIMBLET_SCREENSHOTS;
const SCREEN_HEIGHT = 1080;

/** Standing, two walking steps and falling, each in a colour of its own. */
const COLOURS = {
  "shime1.png": [90, 150, 220],
  "shime2.png": [230, 140, 60],
  "shime3.png": [200, 70, 120],
  "shime4.png": [60, 170, 90],
};

/** A 64 px frame: a round body with two ears, feet on the bottom edge, facing left. */
function bunny([r, g, b]) {
  const size = 64;
  const png = new PNG({ width: size, height: size });
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const body = (x - 32) ** 2 / 26 ** 2 + (y - 44) ** 2 / 20 ** 2 < 1;
      const ear = y >= 4 && y < 28 && ((x >= 18 && x < 25) || (x >= 33 && x < 40));
      const eye = (x - 20) ** 2 + (y - 38) ** 2 < 9;
      const colour = eye ? [30, 25, 40, 255] : [r, g, b, 255];
      png.data.set(body || ear ? colour : [0, 0, 0, 0], (y * size + x) * 4);
    }
  }
  return PNG.sync.write(png);
}

const ACTIONS = `<?xml version="1.0" encoding="UTF-8"?>
<Mascot xmlns="http://www.group-finity.com/Mascot">
  <ActionList>
    <Action Name="Stand" Type="Stay" BorderType="Floor">
      <Animation><Pose Image="/shime1.png" ImageAnchor="32,64" Velocity="0,0" Duration="250" /></Animation>
    </Action>
    <Action Name="Walk" Type="Move" BorderType="Floor">
      <Animation>
        <Pose Image="/shime2.png" ImageAnchor="32,64" Velocity="-2,0" Duration="6" />
        <Pose Image="/shime3.png" ImageAnchor="32,64" Velocity="-2,0" Duration="6" />
      </Animation>
    </Action>
    <Action Name="Falling" Type="Embedded" Class="com.group_finity.mascot.action.Fall">
      <Animation><Pose Image="/shime4.png" ImageAnchor="32,64" Velocity="0,0" Duration="250" /></Animation>
    </Action>
  </ActionList>
</Mascot>
`;

/** Writes `<folder>/<name>/…` from {path: bytes} and zips it as `<folder>/<zipName>`. */
function writeZip(folder, zipName, name, files) {
  for (const [path, bytes] of Object.entries(files)) {
    const file = join(folder, name, path);
    mkdirSync(join(file, ".."), { recursive: true });
    writeFileSync(file, bytes);
  }
  execFileSync("zip", ["-q", "-r", zipName, name], { cwd: folder });
  return join(folder, zipName);
}

/** Every frame URL the companion page asks the core to draw, from now on. */
async function recordFrames(driver) {
  await driver.evaluate(`
    const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
    window.__framesSeen = new Set();
    const post = proto.postMessage;
    proto.postMessage = function (message) {
      if (message && message.cmd === "window|draw_characters") {
        for (const c of message.args.characters) window.__framesSeen.add(c.frame);
      }
      return post.call(this, message);
    };
    return true;`);
  return {
    /** The slots (picture names) of the bunny avatar drawn since the last clear. */
    slots: async () =>
      (await driver.evaluate("return [...window.__framesSeen];"))
        .map((url) => /\/avatars\/bunny\/([a-z0-9-]+)\.png\?v=\d+$/.exec(url)?.[1] ?? url)
        .sort(),
    clear: () => driver.evaluate("window.__framesSeen.clear(); return true;"),
  };
}

const flowText = (driver, selector) =>
  driver.evaluate("return document.querySelector(args[0])?.textContent ?? null;", selector);

async function choosePack(driver, ui, path) {
  const input = await ui.find('input[aria-label="Desktop-pet pack"]');
  await driver.request("POST", `/element/${input}/value`, { text: path });
}

describe("importing a desktop-pet pack", () => {
  let home;
  let driver;
  let ui;
  let drawn;
  let frames;
  let compositor;
  let packs;
  const avatars = () => join(home.appData, "avatars");

  before(async () => {
    home = makeHome();
    await storeSettings(home, { behavior: { roamMode: "never", sleepWhenIdle: false } });
    packs = join(home.base, "packs");
    mkdirSync(packs, { recursive: true });
    const pictures = Object.fromEntries(
      Object.entries(COLOURS).map(([file, colour]) => [`img/Bunny/${file}`, bunny(colour)]),
    );
    writeZip(packs, "bunny-pack.zip", "bunny-pack", {
      ...pictures,
      "conf/actions.xml": ACTIONS,
      "conf/behaviors.xml": "<Mascot/>",
    });
    writeZip(packs, "still.zip", "still", { "img/Still/shime1.png": bunny([120, 120, 120]) });
    // A compositing manager, so the transparent window shows as it does on a desktop.
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    driver = await startDriver(home, [], { settings: true });
    drawn = await watchDrawing(driver);
    frames = await recordFrames(driver);
    ui = pages(driver);
    await ui.open();
    await ui.clickButton("Character", "Settings sections");
    await waitFor("the avatar grid", () => ui.exists('ul[aria-label="Avatars"] button'));
    await ui.clickButton("Import a desktop-pet pack…");
    await waitFor("the import flow", () => ui.exists('[aria-label="Import a desktop-pet pack"]'));
  });
  after(async () => {
    await driver?.quit();
    compositor?.kill("SIGTERM");
    home?.remove();
  });

  test("a pack without walking frames is refused by name and nothing is saved", async () => {
    await choosePack(driver, ui, join(packs, "still.zip"));
    const shown = await waitFor("the refusal", () => flowText(driver, ".flow-error"), {
      timeout: 30000,
    });
    assert.equal(shown, 'The pack "Still" could not be imported. This pack has no walking frames.');
    const buttons = await driver.evaluate(`return [...document.querySelectorAll(
      'section[aria-label="Import a desktop-pet pack"] button')].map((b) => b.textContent);`);
    assert.deepEqual(buttons, ["Cancel"]);
    assert.ok(!existsSync(avatars()) || readdirSync(avatars()).length === 0, "nothing saved");
  });

  test("a good pack is previewed, saved with where it came from, and put on", async () => {
    await choosePack(driver, ui, join(packs, "bunny-pack.zip"));
    const preview = await waitFor(
      "the preview of the mapped animations",
      async () => {
        const cards = await driver.evaluate(`return [...document.querySelectorAll(
          'ul[aria-label="Preview of the imported animations"] li')].map((li) =>
          [li.dataset.animation, li.querySelector(".pose-kind").textContent]);`);
        return cards.length > 0 && cards;
      },
      { timeout: 30000 },
    );
    assert.deepEqual(preview, [
      ["idle", "actions.xml"],
      ["walk", "actions.xml"],
      ["fall", "actions.xml"],
    ]);
    assert.equal(await flowText(driver, ".flow-error"), null);
    // The walk preview plays: both of its pictures turn up.
    const walkShown = new Set();
    await waitFor("the walk preview playing", async () => {
      walkShown.add(
        await driver.evaluate(
          `return document.querySelector('li[data-animation="walk"] img').dataset.frame;`,
        ),
      );
      return walkShown.size === 2;
    });
    assert.deepEqual([...walkShown].sort(), ["shime2.png", "shime3.png"]);

    await ui.clickButton("Save avatar");
    await waitFor(
      "the flow to close",
      async () => !(await ui.exists('[aria-label="Import a desktop-pet pack"]')),
      { timeout: 30000 },
    );
    const folder = join(avatars(), "bunny");
    assert.deepEqual(readdirSync(folder).sort(), [
      "character.json",
      "shime1.png",
      "shime2.png",
      "shime3.png",
      "shime4.png",
    ]);
    const manifest = JSON.parse(readFileSync(join(folder, "character.json"), "utf8"));
    assert.deepEqual(manifest.importedFrom, { format: "shimeji", folder: "Bunny" });
    assert.equal(manifest.facing, "left");
    assert.deepEqual(manifest.animations.walk.frames, ["shime2.png", "shime3.png"]);
    assert.deepEqual(manifest.animations.fall.frames, ["shime4.png"]);
    const line = await waitFor("the picker's line for the pack", async () => {
      const text = await flowText(driver, 'ul[aria-label="Avatars"]');
      return text?.includes("Imported · Bunny") && text;
    });
    assert.ok(line);
  });

  test("the companion wears it: standing, falling and walking with the pack's own frames", async () => {
    await ui.companion();
    const standing = await waitFor(
      "the companion in the imported avatar",
      async () => {
        const c = (await drawn()).characters?.at(-1);
        return c?.frame?.includes("/avatars/bunny/") && c;
      },
      { timeout: 30000 },
    );
    assert.match(standing.frame, /^asset:\/\/localhost\/.+\/avatars\/bunny\/shime1\.png\?v=\d+$/);

    const windowId = await waitFor("the companion window", () => findWindow("Pimblet"));
    const g = await waitFor("the companion on the floor", async () => {
      const now = await windowGeometry(windowId);
      return now.mapped && now.y + now.height === SCREEN_HEIGHT && now;
    });
    if (SHOTS) {
      const settingsId = await findWindow("Pimblet Settings");
      const s = await windowGeometry(settingsId);
      const x = Math.min(s.x, g.x) - 20;
      const right = Math.max(s.x + s.width, g.x + g.width) + 20;
      const y = Math.min(s.y, g.y) - 20;
      mkdirSync(SHOTS, { recursive: true });
      await sleep(300);
      await screenshot(join(SHOTS, "pet-pack-import.png"), {
        x: Math.max(0, x),
        y: Math.max(0, y),
        width: right - Math.max(0, x),
        height: SCREEN_HEIGHT - Math.max(0, y),
      });
    }

    // Carried up by the pointer and let go, it falls in the pack's falling frame.
    const centre = {
      x: g.x + standing.x + standing.width / 2,
      y: g.y + standing.y + standing.height * 0.7,
    };
    await xdotool(["mousemove", String(centre.x), String(centre.y)]);
    await waitFor(
      "the window catching the pointer on the character",
      async () => !(await pointerReachesRoot(centre.x, centre.y)),
    );
    await xdotool(["mousedown", "1"]);
    for (let step = 1; step <= 10; step++) {
      await xdotool(["mousemove", String(centre.x), String(centre.y - step * 40)]);
      await sleep(40);
    }
    await waitFor("the window to follow the pointer", async () => {
      const now = await windowGeometry(windowId);
      return Math.abs(now.y - (g.y - 400)) <= 2 && now;
    });
    await frames.clear();
    await xdotool(["mouseup", "1"]);
    await waitFor(
      "the character back on the floor",
      async () => {
        const now = await windowGeometry(windowId);
        return now.y + now.height === SCREEN_HEIGHT && now;
      },
      { timeout: 5000, interval: 50 },
    );
    const falling = await frames.slots();
    assert.ok(falling.includes("shime4"), `frames while falling: ${falling}`);
    assert.ok(
      falling.every((slot) => /^shime\d$/.test(slot)),
      `only the pack's frames: ${falling}`,
    );
    await xdotool(["mousemove", "5", "5"]);

    // Stepping out, it walks off to the edge on the pack's two walking frames.
    await frames.clear();
    await driver.evaluate(
      `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit",
         args: { event: "companion://step-out", payload: null } });
       return true;`,
    );
    const walking = await waitFor(
      "both walking frames",
      async () => {
        const seen = await frames.slots();
        return seen.includes("shime2") && seen.includes("shime3") && seen;
      },
      { timeout: 30000 },
    );
    assert.ok(
      walking.every((slot) => /^shime\d$/.test(slot)),
      `only the pack's frames: ${walking}`,
    );
  });
});
