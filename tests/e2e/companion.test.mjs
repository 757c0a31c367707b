// The companion on screen: the character is drawn, stands on the floor, animates and
// wanders; with roaming off it stays where it is; its window follows the character's
// scale both ways.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  findWindow,
  makeHome,
  screenshot,
  sleep,
  startApp,
  startDriver,
  storeSettings,
  waitFor,
  windowGeometry,
} from "./harness.mjs";

const SCREEN_HEIGHT = 1080; // no window manager: the work area is the whole screen

async function mappedCompanion() {
  const id = await waitFor("the companion window", () => findWindow("Pimblet"));
  return waitFor("the character on the floor", async () => {
    const g = await windowGeometry(id);
    return g.mapped && g.width === 128 && g;
  });
}

/** Pixels of the window region as RGBA; the page's transparent parts show black here. */
async function capture(home, geometry, name) {
  const file = await screenshot(join(home.base, name), geometry);
  return PNG.sync.read(readFileSync(file)).data;
}

const drawnPixels = (data) => {
  let n = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 30) n++;
  return n;
};
const differingPixels = (a, b) => {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 30)
      n++;
  }
  return n;
};

describe("the companion character", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    await storeSettings(home, { behavior: { intensity: "adaptive" } });
    app = startApp(home);
  });
  after(async () => {
    await app.stop();
    home.remove();
  });

  test("stands on the floor at 128x128 and its idle animation plays", async () => {
    const g = await mappedCompanion();
    assert.ok(Math.abs(g.y + g.height - SCREEN_HEIGHT) <= 1, `bottom edge at ${g.y + g.height}`);
    await sleep(1500); // frames decoded and drawn
    const first = await capture(home, await windowGeometry(await findWindow("Pimblet")), "a.png");
    assert.ok(drawnPixels(first) > 2000, `only ${drawnPixels(first)} drawn pixels`);
    const frames = [first];
    // Idle breathes and blinks; within a few seconds some frame differs from the first.
    const changed = await waitFor(
      "a different idle frame",
      async () => {
        const g2 = await windowGeometry(await findWindow("Pimblet"));
        if (g2.x !== g.x) return "moved"; // wandering already: the picture changes anyway
        const next = await capture(home, g2, "b.png");
        frames.push(next);
        return differingPixels(first, next) > 50 && "changed";
      },
      { timeout: 10000, interval: 1000 },
    );
    assert.ok(changed);
  });

  test("moves about on its own within two minutes", async () => {
    // Under the fixed intensities walks are rare by design (poses fill most of the time);
    // "adaptive" lets the wanderer walk between its pose opportunities.
    const start = await mappedCompanion();
    const moved = await waitFor(
      "the companion to move",
      async () => {
        const g = await windowGeometry(await findWindow("Pimblet"));
        return g.x !== start.x && g;
      },
      { timeout: 120_000, interval: 1000 },
    );
    assert.notEqual(moved.x, start.x);
  });
});

describe("with roaming off", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    await storeSettings(home, { behavior: { roamMode: "never" } });
    app = startApp(home);
  });
  after(async () => {
    await app.stop();
    home.remove();
  });

  test("stays put", async () => {
    await mappedCompanion();
    await sleep(2000);
    const start = await windowGeometry(await findWindow("Pimblet"));
    for (let i = 0; i < 20; i++) {
      await sleep(1000);
      const g = await windowGeometry(await findWindow("Pimblet"));
      assert.deepEqual([g.x, g.y], [start.x, start.y], `moved after ${i + 1} s`);
    }
  });
});

describe("the window and the character's scale", () => {
  let home;
  let driver;
  before(async () => {
    home = makeHome();
    driver = await startDriver(home);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  const setScale = (scale) =>
    driver.evaluate(
      `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: {
         event: "companion://settings-changed",
         payload: { character: { scale: args[0] }, behavior: { roamMode: "never" } } } });
       return true;`,
      scale,
    );
  /**
   * Waits for the X server and the core to agree on a `side` x `side` window,
   * and for the page to have set it down on the floor (it resizes first, then moves).
   */
  const fitted = (side) =>
    waitFor(`the window at ${side}x${side} on the floor`, async () => {
      const g = await windowGeometry(await findWindow("Pimblet"));
      const outer = (await driver.invoke("window|outer_size")).value;
      const inner = (await driver.invoke("window|inner_size")).value;
      const sides = [g.width, g.height, outer.width, outer.height, inner.width, inner.height];
      return sides.every((n) => n === side) && g.y + g.height === SCREEN_HEIGHT && g;
    });

  test("grows at scale 2 and shrinks back at scale 1", async () => {
    await mappedCompanion();
    await setScale(2);
    assert.ok(await fitted(256));
    // A window that kept its larger size would hang below the floor.
    await setScale(1);
    assert.ok(await fitted(128));
  });
});
