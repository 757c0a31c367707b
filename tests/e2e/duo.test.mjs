// A partner visit on the real executable: with Duo Mode on and a user avatar as the
// partner, "Invite partner now" (the settings page's event) brings the partner in. The
// core is asked to draw both characters, the partner first, with the skit's bubble over
// whoever speaks. With PIMBLET_SCREENSHOTS=<folder> it saves a picture of the visit.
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
    driver = await startDriver(home);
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
