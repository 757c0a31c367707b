// The companion window's input, handled by the core: the window takes the pointer only on
// the hitbox the draw list names (unless the page makes it click-through), presses there
// reach the page as pointer events in logical screen pixels, and the speech bubble's text
// reaches screen readers through AT-SPI.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import {
  ROOT,
  changeDatabase,
  findWindow,
  makeHome,
  pointerReachesRoot,
  startApp,
  startDriver,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const run = promisify(execFile);
const SCREEN_HEIGHT = 1080;
// Logical pixels inside the window; the window is 128 x 128.
const HITBOX = { x: 10, y: 10, width: 30, height: 30 };

for (const scale of [1, 2]) {
  describe(`the companion window's pointer input at GDK_SCALE=${scale}`, () => {
    let home;
    let driver;
    let windowId;
    const geometry = () => windowGeometry(windowId);
    // Asks the core directly, past the page's muted calls (see `before`).
    const core = (cmd, args = {}) =>
      driver.evaluate(
        "return JSON.parse(await window.__corePost({ cmd: args[0], args: args[1] }));",
        cmd,
        args,
      );
    const pointerEvents = () => driver.evaluate("return window.__pointer;");
    // A physical screen point at logical (x, y) inside the window.
    const at = (g, x, y) => ({ x: g.x + x * scale, y: g.y + y * scale });
    const logical = (p) => ({ x: p.x / scale, y: p.y / scale });

    before(async () => {
      home = makeHome();
      home.env.GDK_SCALE = String(scale);
      driver = await startDriver(home);
      windowId = await waitFor("the companion window", () => findWindow("Pimblet"));
      await waitFor("the character on the floor", async () => {
        const g = await geometry();
        return g.mapped && g.width === 128 * scale && g.y + g.height === SCREEN_HEIGHT;
      });
      // The test stands in for the page's painter and click-through switch, so only the
      // shapes it sets reach the core; it listens as the page does.
      await driver.evaluate(`
        await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: {
          event: "companion://settings-changed",
          payload: { behavior: { roamMode: "never", sleepWhenIdle: false } } } });
        const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
        const post = proto.postMessage;
        window.__corePost = (message) => post.call(window.webkit.messageHandlers.pimblet, message);
        proto.postMessage = function (message) {
          const muted = ["window|draw_characters", "window|set_ignore_cursor_events"];
          if (message && muted.includes(message.cmd)) return Promise.resolve("null");
          return post.call(this, message);
        };
        window.__pointer = [];
        for (const name of ["pointer:press", "pointer:motion", "pointer:release"]) {
          let set = window.__pimblet.listeners.get(name);
          if (!set) window.__pimblet.listeners.set(name, (set = new Set()));
          set.add((payload) => window.__pointer.push({ name, ...payload }));
        }
        return true;`);
    });
    after(async () => {
      await xdotool(["mouseup", "1"]).catch(() => undefined);
      await driver?.quit();
      home.remove();
    });

    test("only the hitbox takes the pointer, and ignoring the pointer still wins", async () => {
      // Where the window stands is read afresh each time: a page move still under way
      // when the test took over may land meanwhile.
      const insidePoint = async () => at(await geometry(), HITBOX.x + 15, HITBOX.y + 15);
      const reachesRootInside = async () => {
        const inside = await insidePoint();
        return pointerReachesRoot(inside.x, inside.y);
      };
      const shaped = async () => {
        const g = await geometry();
        const inside = at(g, HITBOX.x + 15, HITBOX.y + 15);
        const beside = at(g, HITBOX.x + HITBOX.width + 40, HITBOX.y + 15);
        const below = at(g, HITBOX.x + 15, HITBOX.y + HITBOX.height + 2);
        return (
          !(await pointerReachesRoot(inside.x, inside.y)) &&
          (await pointerReachesRoot(beside.x, beside.y)) &&
          (await pointerReachesRoot(below.x, below.y))
        );
      };

      await core("window|draw_characters", { characters: [], hitbox: HITBOX });
      await core("window|set_ignore_cursor_events", { ignore: false });
      assert.ok(await waitFor("the hitbox alone catching the pointer", shaped));

      await core("window|set_ignore_cursor_events", { ignore: true });
      assert.ok(await waitFor("the whole window click-through", reachesRootInside));
      // A new hitbox while ignoring changes nothing.
      await core("window|draw_characters", { characters: [], hitbox: { ...HITBOX, width: 60 } });
      await core("window|draw_characters", { characters: [], hitbox: HITBOX });
      assert.ok(await reachesRootInside());

      await core("window|set_ignore_cursor_events", { ignore: false });
      assert.ok(await waitFor("the hitbox back", shaped));

      await core("window|draw_characters", { characters: [], hitbox: null });
      assert.ok(await waitFor("no hitbox: click-through", reachesRootInside));
      await xdotool(["mousemove", "5", "5"]);
    });

    test("a press and drag on the hitbox reach the page, in logical screen pixels", async () => {
      const g = await geometry();
      await core("window|draw_characters", { characters: [], hitbox: HITBOX });
      const start = at(g, HITBOX.x + 10, HITBOX.y + 12);
      await waitFor(
        "the hitbox catching the pointer",
        async () => !(await pointerReachesRoot(start.x, start.y)),
      );
      await driver.evaluate("window.__pointer = []; return true;");
      // Ends far outside the window: the grab keeps the motion and the release coming.
      const end = { x: start.x + 301, y: start.y - 250 };
      await xdotool(["mousedown", "1"]);
      await xdotool(["mousemove", String(start.x + 20), String(start.y - 10)]);
      await xdotool(["mousemove", String(end.x), String(end.y)]);
      await xdotool(["mouseup", "1"]);
      const seen = await waitFor("the release", async () => {
        const events = await pointerEvents();
        return events.some((e) => e.name === "pointer:release") && events;
      });
      const names = seen.map((e) => e.name);
      assert.equal(names[0], "pointer:press", JSON.stringify(seen));
      assert.equal(names.at(-1), "pointer:release", JSON.stringify(seen));
      assert.ok(
        names.slice(1, -1).every((n) => n === "pointer:motion"),
        JSON.stringify(seen),
      );
      assert.deepEqual(seen[0], { name: "pointer:press", button: 0, ...logical(start) });
      assert.deepEqual(seen.at(-2), { name: "pointer:motion", ...logical(end) });
      assert.deepEqual(seen.at(-1), {
        name: "pointer:release",
        ...logical(end),
        cancelled: false,
      });
    });

    test("a press cut off by the window hiding ends cancelled", async () => {
      await core("window|draw_characters", { characters: [], hitbox: HITBOX });
      // The window's place is read afresh each time, as above; the pointer stays where the
      // last probe put it.
      let start;
      await waitFor("the hitbox catching the pointer", async () => {
        start = at(await geometry(), HITBOX.x + 5, HITBOX.y + 5);
        return !(await pointerReachesRoot(start.x, start.y));
      });
      await driver.evaluate("window.__pointer = []; return true;");
      await xdotool(["mousedown", "3"]);
      await waitFor("the press", async () => (await pointerEvents()).length > 0);
      await core("window|hide");
      const seen = await waitFor("the press ended", async () => {
        const events = await pointerEvents();
        return events.some((e) => e.name === "pointer:release") && events;
      });
      await xdotool(["mouseup", "3"]);
      await core("window|show");
      assert.deepEqual(
        seen.map((e) => e.name),
        ["pointer:press", "pointer:release"],
      );
      assert.equal(seen[0].button, 2);
      assert.deepEqual(seen[1], { name: "pointer:release", ...logical(start), cancelled: true });
    });
  });
}

// --- the speech bubble through AT-SPI ----------------------------------------------------

const WATER_MESSAGE = "Time to drink some water!";
const ATSPI_SCRIPT = join(ROOT, "tests/e2e/atspi-bubble.py");

async function readBubble() {
  const { stdout } = await run("/usr/bin/python3", [ATSPI_SCRIPT, "read"]);
  return JSON.parse(stdout);
}

/** Listens for what notifications announce; `lines()` is every event seen so far. */
async function watchAnnouncements() {
  const child = spawn("/usr/bin/python3", [ATSPI_SCRIPT, "watch"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const seen = [];
  const lines = createInterface({ input: child.stdout });
  await new Promise((ready, fail) => {
    lines.on("line", (line) => (line === "ready" ? ready() : seen.push(JSON.parse(line))));
    child.once("exit", () => fail(new Error("the AT-SPI watcher ended before it listened")));
  });
  return { lines: () => seen, stop: () => child.kill("SIGTERM") };
}

describe("the speech bubble for screen readers", () => {
  let home;
  let app;
  let busLauncher;
  let watcher;

  before(async () => {
    // The accessibility bus of this session (it may already run, activated by an earlier
    // program: then this one leaves at once).
    busLauncher = spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], {
      stdio: "ignore",
    });
    await waitFor("the accessibility bus", async () => {
      const { stdout } = await run("gdbus", [
        "call",
        "--session",
        "--dest",
        "org.freedesktop.DBus",
        "--object-path",
        "/org/freedesktop/DBus",
        "--method",
        "org.freedesktop.DBus.NameHasOwner",
        "org.a11y.Bus",
      ]);
      return stdout.includes("true");
    });
    home = makeHome();
    await changeDatabase(home, (db) => {
      db.prepare("UPDATE reminders SET next_trigger = ? WHERE id = 'water'").run(Date.now() + 8000);
    });
    watcher = await watchAnnouncements();
    app = startApp(home);
  });
  after(async () => {
    watcher?.stop();
    await app?.stop();
    busLauncher?.kill("SIGTERM");
    home.remove();
  });

  test("a reminder's bubble is a notification with its text and buttons, empty once skipped", async () => {
    const shown = await waitFor(
      "the bubble's text on the companion's notification",
      async () => {
        const bubble = await readBubble();
        return bubble.found && bubble.text.includes(WATER_MESSAGE) && bubble;
      },
      { timeout: 60000, interval: 500 },
    );
    assert.equal(shown.name, shown.text);
    assert.equal(shown.showing, true);
    // Announced as it changed, not only there to be read.
    await waitFor("the text announced", () =>
      watcher
        .lines()
        .some((e) => e.event === "object:text-changed:insert" && e.text?.includes(WATER_MESSAGE)),
    );

    // Its buttons are the notification's actions: taking "Skip" ends it as a click would.
    assert.deepEqual(shown.actions, ["Done", "Snooze", "Skip"]);
    const { stdout } = await run("/usr/bin/python3", [ATSPI_SCRIPT, "act", "Skip"]);
    assert.deepEqual(JSON.parse(stdout), { done: true });

    const closed = await waitFor(
      "the bubble gone",
      async () => {
        const bubble = await readBubble();
        return bubble.found && bubble.text === "" && bubble;
      },
      // Well before the bubble's own 8 s would have run out.
      { timeout: 5000, interval: 250 },
    );
    assert.equal(closed.name, "");
    assert.equal(closed.showing, false);
    assert.deepEqual(closed.actions, []);
  });
});
