// The companion runs as a script in the core: while only the companion shows, the program
// starts no WebKit web process; the settings window brings its web process with it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { findWindow, makeHome, startApp, waitFor, windowGeometry } from "./harness.mjs";

const run = promisify(execFile);

/** The WebKit web processes the app started. */
async function webkitProcesses(app) {
  try {
    const { stdout } = await run("pgrep", ["-P", String(app.child.pid), "-f", "WebKitWebProcess"]);
    return stdout.trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return []; // pgrep exits 1 when nothing matches
  }
}

describe("the companion without a web engine", () => {
  let home;
  let app;
  before(() => {
    home = makeHome();
    app = startApp(home);
  });
  after(async () => {
    await app?.stop();
    home.remove();
  });

  test("runs and draws with no WebKit web process; opening settings starts one", async () => {
    // The window takes the character's size once the script has loaded and drawn it.
    const id = await waitFor("the companion window", () => findWindow("Pimblet"), {
      timeout: 30000,
    });
    await waitFor("the character laid out", async () => (await windowGeometry(id)).width >= 64, {
      timeout: 30000,
    });
    assert.deepEqual(await webkitProcesses(app), []);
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
    const second = startApp(home);
    assert.equal((await second.exited).code, 0);
    await waitFor("the settings window", () => findWindow("Pimblet Settings"), { timeout: 30000 });
    const started = await waitFor("a WebKit web process", async () => {
      const pids = await webkitProcesses(app);
      return pids.length > 0 && pids;
    });
    assert.ok(started.length >= 1);
  });
});
