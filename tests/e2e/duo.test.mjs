// A partner visit on the real executable: with Duo Mode on and a user avatar as the
// partner, "Invite partner now" (the settings page's event) brings the partner in. The
// core is asked to draw both characters, the partner first, with the skit's bubble over
// whoever speaks. Then the two built-in characters together, the partner chosen and
// invited through the settings page. With PIMBLET_SCREENSHOTS=<folder> it saves a
// picture of each visit.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  findWindow,
  logLines,
  makeHome,
  screenshot,
  sleep,
  startDriver,
  storeSettings,
  watchDrawing,
  waitFor,
  windowGeometry,
} from "./harness.mjs";
import { database, pages } from "./settings-driver.mjs";

const SIZE = 96;
const TEAL = [20, 170, 160];
const SHOTS = process.env.PIMBLET_SCREENSHOTS;

/** A 96 px frame: a filled disc on a transparent ground. */
function disc([r, g, b]) {
  const png = new PNG({ width: SIZE, height: SIZE });
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      const inside = (x - 47.5) ** 2 + (y - 55.5) ** 2 < 38 ** 2;
      png.data.set(inside ? [r, g, b, 255] : [0, 0, 0, 0], (y * SIZE + x) * 4);
    }
  }
  return PNG.sync.write(png);
}

/** The partner as the core would have saved it: a folder under avatars/ with stills. */
function writePartner(home) {
  const directory = join(home.appData, "avatars", "mochi");
  mkdirSync(directory, { recursive: true });
  const stills = ["idle", "walk", "wave", "happy"];
  for (const still of stills) writeFileSync(join(directory, `${still}.png`), disc(TEAL));
  writeFileSync(
    join(directory, "character.json"),
    JSON.stringify({
      schemaVersion: 2,
      id: "mochi",
      name: "Mochi",
      version: "1.0.0",
      thumbnail: "idle.png",
      frameSize: { width: SIZE, height: SIZE },
      defaultScale: 1,
      movement: { walkSpeed: 55, runSpeed: 120 },
      stills: Object.fromEntries(stills.map((still) => [still, `${still}.png`])),
    }),
  );
}

describe("a duo partner visit", () => {
  let home;
  let driver;
  let compositor;
  let drawn;
  let windowId;

  before(async () => {
    home = makeHome();
    await storeSettings(home, {
      behavior: { roamMode: "never", sleepWhenIdle: false },
      duo: { enabled: true, partnerCharacterId: "user:mochi", intervalMinutes: 120 },
    });
    writePartner(home);
    // A compositing manager, so the transparent window shows as it does on a desktop.
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    driver = await startDriver(home, [], { settings: true });
    drawn = await watchDrawing(driver);
    windowId = await waitFor("the companion window", () => findWindow("Pimblet"));
    await waitFor("ombrin on screen", async () =>
      (await drawn()).characters?.at(-1)?.frame?.startsWith("pimblet://localhost/characters/"),
    );
  });
  after(async () => {
    await driver?.quit();
    compositor?.kill("SIGTERM");
    home?.remove();
  });

  test("the invitation brings the partner: two characters, partner first, the bubble over the speaker", async () => {
    // The partner loads after the settings are read; the invitation waits for it if need be.
    await driver.evaluate(
      `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: {
         event: "duo:invite-now", payload: null } });
       return true;`,
    );
    const scene = await waitFor(
      "both characters and a bubble",
      async () => {
        const d = await drawn();
        return d.characters?.length === 2 && d.bubble?.text && d.characters[0].opacity === 1 && d;
      },
      { timeout: 20000 },
    );
    const [partner, main] = scene.characters;
    assert.match(partner.frame, /^asset:\/\/localhost\/.*\/avatars\/mochi\/[a-z]+\.png/);
    assert.match(main.frame, /^pimblet:\/\/localhost\/characters\/ombrin\//);
    assert.deepEqual([partner.width, partner.height], [SIZE, SIZE]);
    // Side by side, 14 px apart, feet on the same floor.
    const gap =
      partner.x > main.x ? partner.x - (main.x + main.width) : main.x - (partner.x + SIZE);
    assert.ok(Math.abs(gap - 14) < 12, `gap ${gap}`);
    assert.equal(partner.y + partner.height, main.y + main.height);
    // The tail points at the middle of one of the two: the speaker.
    const centres = [partner.x + partner.width / 2, main.x + main.width / 2];
    assert.ok(
      centres.some((c) => Math.abs(scene.bubble.tailX - c) < 1),
      `tail ${scene.bubble.tailX} not over ${centres}`,
    );
    assert.ok(scene.bubble.y + scene.bubble.height <= Math.min(partner.y, main.y));

    // On screen: the window holds both, and the partner's teal disc shows.
    const geometry = await waitFor("the wide window", async () => {
      const g = await windowGeometry(windowId);
      return g.width >= main.width + 14 + SIZE && g;
    });
    await sleep(300);
    const file = await screenshot(join(home.base, "duo.png"), geometry);
    const { data } = PNG.sync.read(readFileSync(file));
    let teal = 0;
    for (let i = 0; i < data.length; i += 4) {
      const d =
        Math.abs(data[i] - TEAL[0]) +
        Math.abs(data[i + 1] - TEAL[1]) +
        Math.abs(data[i + 2] - TEAL[2]);
      if (d < 24) teal++;
    }
    assert.ok(teal > 3000, `teal pixels ${teal}`);
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      writeFileSync(join(SHOTS, "duo-visit.png"), readFileSync(file));
    }
  });

  test("the partner leaves again and nothing about it was logged", async () => {
    await waitFor("the partner gone", async () => (await drawn()).characters?.length === 1, {
      timeout: 45000,
    });
    // Without a tray host or the maker's site here, those two complaints are expected.
    const ours = logLines(home).filter(
      (line) => !/Could not install the tray icon|Could not check for updates/.test(line),
    );
    assert.deepEqual(ours, []);
  });
});

/** Pixels of the screenshot whose colour `is` accepts. */
function countPixels(file, is) {
  const { data } = PNG.sync.read(readFileSync(file));
  let n = 0;
  for (let i = 0; i < data.length; i += 4) if (is(data[i], data[i + 1], data[i + 2])) n++;
  return n;
}
// Tuft's ginger fur and Ombrin's violet, as they come out of the body shading.
const ginger = (r, g, b) => r > 170 && g > 70 && g < 170 && b < 90 && r - g > 60;
const violet = (r, g, b) => b > r + 25 && b > g + 25 && r < 120;

describe("a duo visit between the two built-in characters", () => {
  const BUILT_IN = /^pimblet:\/\/localhost\/characters\/(ombrin|tuft)\//;
  let home;
  let driver;
  let compositor;
  let ui;

  before(async () => {
    home = makeHome();
    // Duo Mode on, and no partner chosen: that is the default.
    await storeSettings(home, {
      behavior: { roamMode: "never", sleepWhenIdle: false },
      duo: { enabled: true, intervalMinutes: 120 },
    });
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    driver = await startDriver(home, [], { settings: true });
    ui = pages(driver);
  });
  after(async () => {
    await driver?.quit();
    compositor?.kill("SIGTERM");
    home?.remove();
  });

  test("the avatar picker lists Tuft beside Ombrin, which stays the one worn", async () => {
    await ui.open();
    await ui.clickButton("Character", "Settings sections");
    const buttons = await waitFor("both built-ins in the grid", async () => {
      const list = await driver.evaluate(
        `return [...document.querySelectorAll('ul[aria-label="Avatars"] button')]
           .map((b) => ({ text: b.textContent, pressed: b.getAttribute("aria-pressed") }));`,
      );
      return list.length >= 2 && list;
    });
    const tuft = buttons.find((b) => b.text.includes("Pimblet Tuft"));
    const ombrin = buttons.find((b) => b.text.includes("Pimblet Ombrin"));
    assert.ok(tuft?.text.includes("Built in · 36 poses"), JSON.stringify(buttons));
    assert.equal(tuft.pressed, "false");
    assert.equal(ombrin?.pressed, "true");
  });

  test("the partner choice offers Tuft; chosen and invited, it visits Ombrin", async () => {
    await ui.clickButton("Behavior", "Settings sections");
    const partner = () =>
      driver.evaluate(
        `const select = document.getElementById("duo-partner");
         return select && { value: select.value,
           options: [...select.options].map((o) => [o.value, o.textContent]) };`,
      );
    const offered = await waitFor("the partner choice", async () => {
      const p = await partner();
      return p?.options.length >= 2 && p;
    });
    // No partner until one is chosen; the worn avatar is not offered as its own partner.
    assert.equal(offered.value, "");
    assert.deepEqual(offered.options, [
      ["", "Select a partner"],
      ["tuft", "Pimblet Tuft"],
    ]);
    await driver.evaluate(
      `const select = document.getElementById("duo-partner");
       select.value = "tuft";
       select.dispatchEvent(new Event("change", { bubbles: true }));
       return true;`,
    );
    const db = database(home);
    await waitFor("the partner stored", () => {
      const row = db.query("SELECT value FROM settings WHERE key = 'settings'")[0];
      return row && JSON.parse(row.value).duo?.partnerCharacterId === "tuft";
    });
    await ui.clickButton("Invite partner now");

    await ui.companion();
    const drawn = await watchDrawing(driver);
    const scene = await waitFor(
      "both built-ins and a bubble",
      async () => {
        const d = await drawn();
        return (
          d.characters?.length === 2 &&
          d.bubble?.text &&
          d.characters[0].opacity === 1 &&
          d.characters.every((c) => BUILT_IN.test(c.frame)) &&
          d
        );
      },
      { timeout: 20000 },
    );
    const [visitor, main] = scene.characters;
    assert.match(visitor.frame, /\/characters\/tuft\//);
    assert.match(main.frame, /\/characters\/ombrin\//);
    // Both packs are 256 px frames shown at half size, feet on one floor.
    assert.deepEqual(
      [visitor.width, visitor.height, main.width, main.height],
      [128, 128, 128, 128],
    );
    assert.equal(visitor.y + visitor.height, main.y + main.height);

    const windowId = await waitFor("the companion window", () => findWindow("Pimblet"));
    const geometry = await waitFor("the wide window", async () => {
      const g = await windowGeometry(windowId);
      return g.width >= 128 + 14 + 128 && g;
    });
    // Read back until both show in full: the pose drawn at the first capture may be one
    // that shows less of the visitor (a step, a turn).
    let seen = null;
    const file = join(home.base, "duo-builtins.png");
    const both = await waitFor(
      "both characters on screen",
      async () => {
        await screenshot(file, geometry);
        seen = { ginger: countPixels(file, ginger), violet: countPixels(file, violet) };
        return seen.ginger > 1500 && seen.violet > 1500;
      },
      { timeout: 10000, interval: 300 },
    ).catch(() => false);
    assert.ok(both, JSON.stringify(seen));
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      writeFileSync(join(SHOTS, "duo-builtins.png"), readFileSync(file));
    }
  });
});
