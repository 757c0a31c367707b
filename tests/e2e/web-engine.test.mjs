// The companion runs as a script in the core: while only the companion shows, the program
// starts no WebKit process; the settings window brings WebKit's web and network processes
// with it, and they end when it closes.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { PNG } from "pngjs";

import {
  captureWindow,
  findWindow,
  makeHome,
  startApp,
  startOpenbox,
  waitFor,
  windowGeometry,
} from "./harness.mjs";

const run = promisify(execFile);

/** The WebKit processes the app started, by kind ("WebKitWebProcess", "WebKitNetworkProcess"). */
async function webkitProcesses(app, kind = "WebKit") {
  try {
    const { stdout } = await run("pgrep", ["-P", String(app.child.pid), "-f", kind]);
    return stdout.trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return []; // pgrep exits 1 when nothing matches
  }
}

/** Whether the app's own process has WebKitGTK's library loaded. */
const mapsWebKit = (app) =>
  readFileSync(`/proc/${app.child.pid}/maps`, "utf8").includes("libwebkit2gtk");

/**
 * Whether the settings window shows its page: a web view that never loads stays one flat
 * colour, while the page draws text and controls in many.
 */
async function showsPage(id, dir) {
  const png = PNG.sync.read(readFileSync(await captureWindow(id, join(dir, "settings.png"))));
  const colours = new Set();
  for (let i = 0; i < png.data.length; i += 4) {
    colours.add((png.data[i] << 16) | (png.data[i + 1] << 8) | png.data[i + 2]);
    if (colours.size > 16) return true;
  }
  return false;
}

/** Opens the settings window through a second launch and waits until its page shows. */
async function openSettings(home, app, dir) {
  const second = startApp(home);
  assert.equal((await second.exited).code, 0);
  const id = await waitFor("the settings window", () => findWindow("Pimblet Settings"), {
    timeout: 30000,
  });
  await waitFor("the settings page drawn", () => showsPage(id, dir), { timeout: 30000 });
  assert.equal(mapsWebKit(app), true, "the settings window loads the web engine");
  for (const kind of ["WebKitWebProcess", "WebKitNetworkProcess"]) {
    await waitFor(`a ${kind}`, async () => (await webkitProcesses(app, kind)).length > 0);
  }
  return id;
}

describe("the companion without a web engine", () => {
  let home;
  let app;
  let openbox;
  let dir;
  before(() => {
    home = makeHome();
    dir = mkdtempSync(join(tmpdir(), "pimblet-web-engine-"));
    app = startApp(home);
  });
  after(async () => {
    await app?.stop();
    await openbox?.stop();
    home.remove();
    rmSync(dir, { recursive: true, force: true });
  });

  test("runs and draws with no WebKit process; settings brings them and takes them away", async () => {
    // The window takes the character's size once the script has loaded and drawn it.
    const id = await waitFor("the companion window", () => findWindow("Pimblet"), {
      timeout: 30000,
    });
    await waitFor("the character laid out", async () => (await windowGeometry(id)).width >= 64, {
      timeout: 30000,
    });
    assert.deepEqual(await webkitProcesses(app), [], "no WebKit process with only the companion");
    assert.equal(mapsWebKit(app), false, "the companion alone does not load WebKitGTK");
    // Started without --automation: the bus has no automation object to drive it with.
    const refused = await run("gdbus", [
      "call",
      "--session",
      "--dest",
      "com.pimblet.app",
      "--object-path",
      "/com/pimblet/app/Automation",
      "--method",
      "com.pimblet.app.Automation.Evaluate",
      "1",
    ]).then(
      () => null,
      (error) => error.stderr,
    );
    assert.match(refused ?? "answered", /UnknownMethod|UnknownObject|No such interface/);

    // A second launch asks the running one to open its settings window.
    const first = await openSettings(home, app, dir);

    // Closed as a user closes it: the window manager asks the window to close.
    openbox = await startOpenbox();
    await run("wmctrl", ["-i", "-c", `0x${Number(first).toString(16)}`]);
    await waitFor(
      "the settings window closed",
      async () => !(await findWindow("Pimblet Settings")),
    );
    await waitFor("no WebKit process left", async () => (await webkitProcesses(app)).length === 0, {
      timeout: 30000,
    });

    // Opened again, a fresh web engine loads the page again.
    await openSettings(home, app, dir);
  });
});
