// The pointer on the real window: clicks beside the character fall through, a click on
// it plays a reaction, and a drag carries the window until the character drops.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  clipOf,
  findWindow,
  makeHome,
  sleep,
  startDriver,
  waitFor,
  windowGeometry,
  pointerReachesRoot,
  watchDrawing,
  xdotool,
} from "./harness.mjs";

const SCREEN_HEIGHT = 1080;

describe("the pointer", () => {
  let home;
  let driver;
  let windowId;
  const geometry = async () => windowGeometry(windowId);
  let drawn;
  const frame = async () => (await drawn()).characters?.at(-1)?.frame ?? null;

  before(async () => {
    home = makeHome();
    driver = await startDriver(home);
    drawn = await watchDrawing(driver);
    windowId = await waitFor("the companion window", () => findWindow("Pimblet"));
    await waitFor("the character on the floor", async () => {
      const g = await geometry();
      return g.mapped && g.width === 128 && g.y + g.height === SCREEN_HEIGHT;
    });
    // Keep it in place so the pointer can find it.
    await driver.evaluate(`
      await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: {
        event: "companion://settings-changed",
        payload: { behavior: { roamMode: "never", sleepWhenIdle: false } } } });
      return true;`);
    await sleep(500);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("a pointer move reaches the page as an event from the core, once per position", async () => {
    await driver.evaluate(`
      window.__cursorSeen = [];
      let set = window.__pimblet.listeners.get("cursor:moved");
      if (!set) window.__pimblet.listeners.set("cursor:moved", (set = new Set()));
      set.add((p) => window.__cursorSeen.push(p));
      return true;`);
    await xdotool(["mousemove", "700", "333"]);
    const seen = () => driver.evaluate("return window.__cursorSeen;");
    await waitFor("the move reported", async () =>
      (await seen()).some((p) => p.x === 700 && p.y === 333),
    );
    // A pointer that stays put is not reported again.
    const count = (await seen()).length;
    await xdotool(["mousemove", "700", "333"]);
    await sleep(400);
    assert.equal((await seen()).length, count);
    await xdotool(["mousemove", "5", "5"]);
  });

  test("clicks beside the character pass through; on it they reach the window", async () => {
    const g = await geometry();
    // The top-left corner of the window is outside the character's hitbox.
    assert.ok(
      await waitFor("click-through beside the character", () =>
        pointerReachesRoot(g.x + 2, g.y + 2),
      ),
    );
    const centre = { x: g.x + g.width / 2, y: g.y + g.height / 2 };
    assert.ok(
      await waitFor(
        "the window catching the pointer on the character",
        async () => !(await pointerReachesRoot(centre.x, centre.y)),
      ),
    );
    // Leave the character, so no hover reaction starts.
    await xdotool(["mousemove", "5", "5"]);
  });

  test("a click on the character changes the animation within a second", async () => {
    const g = await geometry();
    await waitFor("idle", async () => clipOf(await frame()) === "idle");
    // Onto the character; the window starts catching the pointer at the next cursor report
    // (120 ms away from it), and the click comes before lingering counts as hovering.
    await xdotool(["mousemove", String(g.x + g.width / 2), String(g.y + g.height / 2)]);
    await sleep(300);
    await xdotool(["click", "1"]);
    const started = Date.now();
    const clip = await waitFor(
      "another animation",
      async () => {
        const c = clipOf(await frame());
        return c !== "idle" && c;
      },
      { timeout: 3000, interval: 50 },
    );
    assert.ok(Date.now() - started < 1000, `took ${Date.now() - started} ms`);
    assert.ok(clip);
    await sleep(2500); // the reaction ends
  });

  test("dragging carries the window; released in mid-air the character falls to the floor", async () => {
    const g = await geometry();
    const x = g.x + g.width / 2;
    const y = g.y + g.height / 2;
    await xdotool(["mousemove", String(x), String(y)]);
    await sleep(300);
    await xdotool(["mousedown", "1"]);
    for (let step = 1; step <= 10; step++) {
      await xdotool(["mousemove", String(x - step * 20), String(y - step * 40)]);
      await sleep(40);
    }
    const held = await waitFor("the window to follow the pointer", async () => {
      const now = await geometry();
      return Math.abs(now.y - (g.y - 400)) <= 2 && Math.abs(now.x - (g.x - 200)) <= 2 && now;
    });
    assert.ok(held);
    assert.equal(clipOf(await frame()), "dragged");
    await xdotool(["mouseup", "1"]);
    const landed = await waitFor(
      "the character back on the floor",
      async () => {
        const now = await geometry();
        return now.y + now.height === SCREEN_HEIGHT && now;
      },
      { timeout: 5000, interval: 50 },
    );
    assert.equal(landed.x, g.x - 200);
  });

  test("a drag toward the edge stops at the edge of the work area", async () => {
    const g = await geometry();
    const x = g.x + g.width / 2;
    const y = g.y + g.height / 2;
    await xdotool(["mousemove", String(x), String(y)]);
    await sleep(300);
    await xdotool(["mousedown", "1"]);
    await xdotool(["mousemove", "0", String(y)]);
    await sleep(100);
    await xdotool(["mousemove", "1", String(y)]);
    const atEdge = await waitFor("the window at the left edge", async () => {
      const now = await geometry();
      return now.x === 0 && now;
    });
    await xdotool(["mouseup", "1"]);
    assert.equal(atEdge.x, 0);
  });
});
