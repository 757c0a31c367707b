// The real executable under Xvfb: windows, single instance, logging, the command
// channel and the two schemes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  findWindow,
  logLines,
  makeHome,
  startSystemTray,
  startApp,
  startVersionServer,
  startDriver,
  waitFor,
  windowGeometry,
  windowProperty,
} from "./harness.mjs";

// A 1x1 opaque PNG.
const PIXEL_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

describe("a first start", () => {
  let home;
  let app;
  let tray;
  let versions;
  before(async () => {
    home = makeHome();
    tray = await startSystemTray();
    versions = await startVersionServer("1.3.7");
    app = startApp(home, [versions.flag]);
  });
  after(async () => {
    await app.stop();
    tray.stop();
    await versions.close();
    home.remove();
  });

  test("maps an undecorated, always-on-top companion window titled Pimblet", async () => {
    const id = await waitFor("the companion window", () => findWindow("Pimblet"));
    const geometry = await waitFor("a mapped window", async () => {
      const g = await windowGeometry(id);
      return g.mapped && g;
    });
    assert.ok(geometry.width > 0 && geometry.height > 0);
    const state = await windowProperty(id, "_NET_WM_STATE");
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    assert.match(state, /_NET_WM_STATE_STICKY/);
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    // Motif hints: flags 0x2 (decorations given), decorations 0 (none).
    assert.match(await windowProperty(id, "_MOTIF_WM_HINTS"), /= 0x2, 0x0, 0x0/);
  });

  test("a second launch exits 0 at once and the first opens a 760x560 settings window", async () => {
    await waitFor("the companion window", () => findWindow("Pimblet"));
    const second = startApp(home);
    const started = Date.now();
    const { code } = await second.exited;
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 5000, "the second launch took too long");
    const id = await waitFor("the settings window", () => findWindow("Pimblet Settings"));
    const geometry = await waitFor("a mapped settings window", async () => {
      const g = await windowGeometry(id);
      return g.mapped && g;
    });
    assert.equal(geometry.width, 760);
    assert.equal(geometry.height, 560);

    // Asking again brings the same window forward rather than opening another.
    const third = startApp(home);
    assert.equal((await third.exited).code, 0);
    await new Promise((r) => setTimeout(r, 1000));
    const windows = execFileSync("xdotool", [
      "search",
      "--onlyvisible",
      "--name",
      "^Pimblet Settings$",
    ]);
    assert.equal(windows.toString().trim().split(/\s+/).length, 1);
  });

  test("a clean start writes no log line", async () => {
    // The page asked the (local) version endpoint once, and it answered.
    await waitFor("the update check", () => versions.requests.length > 0);
    for (const request of versions.requests) assert.equal(request, "GET /pimblet?version");
    assert.deepEqual(logLines(home), []);
  });
});

describe("the command channel through WebDriver", () => {
  let home;
  let driver;
  before(async () => {
    home = makeHome();
    mkdirSync(join(home.appData, "avatars", "mine"), { recursive: true });
    writeFileSync(
      join(home.appData, "avatars", "mine", "idle.png"),
      Buffer.from(PIXEL_PNG, "base64"),
    );
    // Real images outside the avatar folders: if the scheme served them, they would load.
    writeFileSync(join(home.appData, "outside.png"), Buffer.from(PIXEL_PNG, "base64"));
    writeFileSync(join(home.base, "far.png"), Buffer.from(PIXEL_PNG, "base64"));
    symlinkSync(join(home.base, "far.png"), join(home.appData, "avatars", "mine", "leak.png"));
    // A FIFO named like a frame: opening it for reading would wait for a writer.
    execFileSync("mkfifo", [join(home.appData, "avatars", "mine", "idle-02.png")]);
    // The web channel serves the settings page (the companion runs as a script in the core).
    driver = await startDriver(home, [], { settings: true });
    await driver.useSettingsPage();
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("drives the settings page", async () => {
    assert.equal(await driver.request("GET", "/url"), "pimblet://localhost/settings.html");
  });

  test("app_info round-trips", async () => {
    const reply = await driver.invoke("app_info");
    assert.deepEqual(reply, { value: { version: "1.3.7", platform: "linux" } });
    const order = await driver.evaluate(
      "return await window.webkit.messageHandlers.pimblet.postMessage({ cmd: 'app_info', args: {} });",
    );
    assert.equal(order, '{"version":"1.3.7","platform":"linux"}');
  });

  test("refused, unknown and badly typed calls reject with one string", async () => {
    const cases = [
      [
        "window|close",
        {},
        "`window|close` is not allowed for window `settings` by its permission set",
      ],
      ["format_disk", {}, "unknown command `format_disk`"],
      ["window|set_size", { width: 10 }, "invalid args `height` for command `window|set_size`"],
      ["window|set_size", { width: "10", height: 10 }, "expected a number, got string"],
      [
        "window|set_size",
        { width: 10, height: 10, depth: 1 },
        "command window|set_size does not take key depth",
      ],
      [
        "log|log",
        { level: 4, message: "deep", keyValues: JSON.parse("[".repeat(100) + "]".repeat(100)) },
        "invalid args: arguments may nest at most 64 levels deep",
      ],
    ];
    for (const [cmd, args, expected] of cases) {
      const reply = await driver.invoke(cmd, args);
      assert.equal(typeof reply.error, "string", `${cmd} should reject`);
      assert.ok(reply.error.includes(expected), `${cmd}: ${reply.error}`);
    }
    // The refused close changed nothing.
    assert.ok(await findWindow("Pimblet"));
  });

  test("refusals arrive whole and in valid text, and say plainly what is wrong", async () => {
    // Posts straight to the channel and reports how the promise settled.
    const settle = (setup) =>
      driver.evaluate(`
        ${setup}
        return await window.webkit.messageHandlers.pimblet.postMessage(message).then(
          (reply) => ({ resolved: reply === undefined ? "undefined" : reply }),
          (error) => ({ rejected: error.message }),
        );`);
    const db = "sqlite:companion.db";
    assert.deepEqual(await driver.invoke("sql|load", { db }), { value: db });
    const deep = (depth) =>
      `let value = 1; for (let i = 0; i < ${depth}; i++) value = [value];
       const message = { cmd: "log|log", args: { level: 4, message: "deep", keyValues: value } };`;
    const tooDeep = "invalid args: arguments may nest at most 64 levels deep";
    const cases = [
      // A NUL used to end the text there.
      [`const message = { cmd: "a\\u0000b", args: {} };`, "unknown command `a\uFFFDb`"],
      // SQLite quotes the byte it stopped at, which is not UTF-8 on its own; such a
      // refusal used to resolve as undefined.
      [
        `const message = { cmd: "sql|select", args: { db: "${db}", query: "SELECT json_extract('{}', CAST(X'24ff' AS TEXT))" } };`,
        "JSON path error near '\uFFFD'",
      ],
      [
        `const message = { cmd: "app_info", args: { note: "\\ud800" } };`,
        "a command message holds text that is not valid Unicode (a lone surrogate)",
      ],
      [
        `const message = { cmd: "window|set_position", args: { x: 1e300, y: 0 } };`,
        "window position must be between -32768 and 32767 pixels, got 1e+300, 0",
      ],
      [
        `const message = { cmd: "window|set_size", args: { width: 1e300, height: 10 } };`,
        "window size must be between 1 and 16384 pixels, got 1e+300x10",
      ],
      // Refused in the page before WebKit serialises them: that took the web process
      // down (30 000 deep) or never answered (100 000).
      [deep(30_000), tooDeep],
      [deep(100_000), tooDeep],
    ];
    for (const [setup, expected] of cases) {
      assert.deepEqual(await settle(setup), { rejected: expected }, setup);
    }
    // The same page still answers: its web process lived through all of it.
    assert.equal(await driver.request("GET", "/url"), "pimblet://localhost/settings.html");
    assert.deepEqual(await driver.invoke("app_info"), {
      value: { version: "1.3.7", platform: "linux" },
    });
  });

  test("window and monitor operations answer in physical pixels", async () => {
    const monitors = await driver.invoke("monitor|available");
    assert.equal(monitors.value.length, 1);
    assert.deepEqual(monitors.value[0].size, { width: 1920, height: 1080 });
    assert.equal((await driver.invoke("window|scale_factor")).value, 1);
    assert.deepEqual(await driver.invoke("window|set_position", { x: 300, y: 200 }), {
      value: null,
    });
    const position = await waitFor("the move", async () => {
      const p = (await driver.invoke("window|outer_position")).value;
      return p.x === 300 && p.y === 200 && p;
    });
    assert.deepEqual(position, { x: 300, y: 200 });
    const cursor = await driver.invoke("monitor|cursor_position");
    assert.equal(typeof cursor.value.x, "number");
  });

  test("events reach the pages, including the sender", async () => {
    const got = await driver.evaluate(`
      const seen = new Promise((resolve) => {
        window.__pimblet.listeners.set("test:ping", new Set([resolve]));
      });
      await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: { event: "test:ping", payload: { n: 1 } } });
      return await seen;`);
    assert.deepEqual(got, { n: 1 });
  });

  test("a long message crosses in parts and arrives whole", async () => {
    // Over a million UTF-16 units of pairs: with either padding, some part ends in the
    // middle of one unless the page keeps pairs whole.
    for (const pad of ["é", "éé"]) {
      const got = await driver.evaluate(
        `const payload = { text: args[0] + "\u{1F600}".repeat(700_000) + "end" };
         const seen = new Promise((resolve) => {
           window.__pimblet.listeners.set("test:long", new Set([resolve]));
         });
         await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: { event: "test:long", payload } });
         const back = await seen;
         return { same: back.text === payload.text, length: back.text.length };`,
        pad,
      );
      assert.deepEqual(got, { same: true, length: pad.length + 1_400_003 }, pad);
    }
  });

  test("the asset scheme serves avatar files and nothing else", async () => {
    // Pages show avatar frames as images; the policy allows asset: only as an image source.
    const load = (path) =>
      driver.evaluate(
        `return await new Promise((resolve) => {
           const img = new Image();
           img.onload = () => resolve("loaded " + img.naturalWidth + "x" + img.naturalHeight);
           img.onerror = () => resolve("refused");
           img.src = args[0];
         });`,
        "asset://localhost" + path,
      );
    const avatars = join(home.appData, "avatars");
    assert.equal(await load(join(avatars, "mine", "idle.png")), "loaded 1x1");
    for (const path of [
      join(avatars, "mine", "leak.png"),
      join(avatars, "mine") + "%2F..%2F..%2Foutside.png",
      join(avatars, "mine", "missing.png"),
      join(avatars, "mine", "idle-02.png"),
      join(home.appData, "outside.png"),
      join(home.base, "far.png"),
    ]) {
      assert.equal(await load(path), "refused", path);
    }
    // The program still answers: nothing waited on the FIFO.
    assert.deepEqual(await driver.invoke("app_info"), {
      value: { version: "1.3.7", platform: "linux" },
    });
  });

  test("navigation away from the app scheme is refused", async () => {
    await driver.evaluate("window.location.href = 'data:text/html,<p>elsewhere</p>'; return null;");
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await driver.request("GET", "/url"), "pimblet://localhost/settings.html");
  });
});

describe("without an indicator host", () => {
  let home;
  let app;
  before(() => {
    home = makeHome();
    app = startApp(home);
  });
  after(async () => {
    await app.stop();
    home.remove();
  });

  test("the tray logs one error and the companion keeps running", async () => {
    await waitFor("the companion window", () => findWindow("Pimblet"));
    await new Promise((r) => setTimeout(r, 2000));
    const trayLines = logLines(home).filter((line) => line.includes("tray"));
    assert.equal(trayLines.length, 1, trayLines.join("\n"));
    assert.match(
      trayLines[0],
      /\[pimblet_lib\]\[ERROR\] \[APP\] Could not install the tray icon: /,
    );
    assert.equal(app.child.exitCode, null);
    assert.ok(await findWindow("Pimblet"));
  });
});
