// A due reminder's bubble carries Done, Snooze and Skip, drawn by the core: they are found
// in the window's own pixels, clicked with the pointer as a user would, and a click on
// Snooze ends the reminder and brings the same one back once the snooze has passed.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  BINARY,
  captureWindow,
  changeDatabase,
  findWindow,
  makeHome,
  startDriver,
  storeSettings,
  waitFor,
  watchBubbles,
  watchDrawing,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

// No roaming and no sleep: the character stays where it is while the buttons are clicked.
const STILL = { behavior: { roamMode: "never", sleepWhenIdle: false } };
const SNOOZE_MINUTES = 10;

/** The buttons' fill, a pale blue-grey no other part of the bubble or character has. */
const isButton = (png, x, y) => {
  const i = (y * png.width + x) * 4;
  return (
    Math.abs(png.data[i] - 0xee) <= 2 &&
    Math.abs(png.data[i + 1] - 0xf2) <= 2 &&
    Math.abs(png.data[i + 2] - 0xf6) <= 2
  );
};

/**
 * The buttons as they show in a capture, left to right: the first row crossing exactly
 * `count` runs of button fill, each run's middle, and the fill's height there.
 */
function buttonsIn(png, count) {
  for (let y = 0; y < png.height; y++) {
    const runs = [];
    let start = -1;
    for (let x = 0; x <= png.width; x++) {
      const on = x < png.width && isButton(png, x, y);
      if (on && start < 0) start = x;
      if (!on && start >= 0) {
        if (x - start >= 12) runs.push({ left: start, right: x });
        start = -1;
      }
    }
    if (runs.length !== count) continue;
    return runs.map(({ left, right }) => {
      const x = Math.floor((left + right) / 2);
      // Down the side of the button, clear of its label.
      const column = left + 3;
      let bottom = y;
      while (bottom + 1 < png.height && isButton(png, column, bottom + 1)) bottom++;
      return { x, y: Math.floor((y + bottom) / 2), width: right - left, height: bottom - y + 1 };
    });
  }
  return null;
}

/** `pimblet` with `args`, run to its end: its exit code and what it printed. */
function cli(args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, args, { env, stdio: ["ignore", "pipe", "ignore"] });
    let stdout = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.on("error", reject);
    child.on("exit", (code) => resolve({ code, stdout }));
  });
}

describe("a due reminder's buttons", () => {
  let home;
  let driver;
  let drawn;
  let bubbles;
  let id;

  before(async () => {
    home = makeHome();
    await storeSettings(home, STILL);
    await changeDatabase(home, (db) => {
      db.prepare("UPDATE reminders SET next_trigger = ? WHERE id = 'water'").run(
        Date.now() + 20_000,
      );
    });
    driver = await startDriver(home);
    drawn = await watchDrawing(driver);
    bubbles = await watchBubbles(driver);
    id = await waitFor("the companion window", () => findWindow("Pimblet"));
  });
  after(async () => {
    await driver?.quit();
    home?.remove();
  });

  test("show Done, Snooze and Skip; a click on Snooze brings the same reminder back after the snooze", async () => {
    // The reminder performs with its three buttons, in a window grown to hold them.
    await waitFor(
      "the reminder's bubble with its buttons",
      async () => (await drawn()).bubble?.actions?.length === 3,
      { timeout: 60_000, interval: 250 },
    );
    const text = await bubbles.open();
    assert.equal(text, "Time to drink some water!");
    const { bubble } = await drawn();
    assert.deepEqual(
      bubble.actions.map((a) => a.label),
      ["Done", "Snooze", "Skip"],
    );
    const found = await waitFor(
      "the buttons in the window's pixels",
      async () => {
        const g = await windowGeometry(id);
        if (g.height !== bubble.height + 128) return null;
        const file = await captureWindow(id, join(home.base, "buttons.png"));
        const buttons = buttonsIn(PNG.sync.read(readFileSync(file)), 3);
        return buttons && { g, buttons };
      },
      { timeout: 10_000, interval: 200 },
    );
    const { g, buttons } = found;
    assert.ok(
      buttons.every((b) => b.height >= 18 && b.y < g.height - 128),
      JSON.stringify(buttons),
    );

    // A user's click on Snooze: the press and release land on the button, which the
    // window's input shape lets through to it.
    const snooze = buttons[1];
    const since = driver.events.length;
    await driver.evaluate(`
      const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
      const post = proto.postMessage;
      proto.postMessage = function (message) {
        if (message && message.cmd === "window|set_ignore_cursor_events") {
          window.__ignoring = message.args.ignore;
        }
        return post.call(this, message);
      };
      return true;`);
    await xdotool(["mousemove", String(g.x + snooze.x), String(g.y + snooze.y)]);
    // The script follows the cursor and lets the window take the pointer over the bubble.
    await waitFor("the window to take the pointer", () =>
      driver.evaluate("return window.__ignoring === false;"),
    );
    await xdotool(["click", "1"]);
    const clickedAt = Date.now();
    await driver.waitForEvent("bubble:action", {
      since,
      match: (payload) => payload?.action === "snooze",
    });
    await waitFor("the bubble to close", async () => (await drawn()).bubble === null);

    // It comes back after the snooze length; its interval counts from then.
    const { code, stdout } = await cli(["--status", "--json"], home.env);
    assert.equal(code, 0);
    const water = JSON.parse(stdout).next.find((n) => n.id === "water");
    const back = Date.parse(water.at);
    assert.ok(Math.abs(back - (clickedAt + SNOOZE_MINUTES * 60_000)) < 5000, water.at);

    // The script's clock moves on past the snooze, as over a suspend, and the reminder
    // shows again at the next check, its buttons with it.
    await driver.evaluate(
      `const real = Date.now.bind(Date);
       const ahead = args[0];
       Date.now = () => real() + ahead;
       return true;`,
      SNOOZE_MINUTES * 60_000 + 2000,
    );
    await waitFor(
      "the same reminder back",
      async () => (await bubbles.all()).length === 2 && (await drawn()).bubble?.actions?.length,
      { timeout: 60_000, interval: 250 },
    );
    assert.deepEqual(await bubbles.all(), [text, text]);
  });
});
