// The front window as the companion page learns it, on the real executable under a real
// EWMH window manager (openbox) with a plain X client in front: the probe names its
// class, process and executable, the privacy filter cleans its title and blocks it by
// keyword, our own windows never count, and installed desktop files name applications.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import { findWindow, makeHome, startDriver, waitFor, xdotool } from "./harness.mjs";

const run = promisify(execFile);

async function rootProperty(name) {
  const { stdout } = await run("xprop", ["-root", name]);
  return stdout;
}

/** Starts `command` on the test display; returns the child and a stop that awaits its exit. */
function startProgram(command, args) {
  const child = spawn(command, args, { stdio: "ignore" });
  const exited = new Promise((r) => child.on("exit", r));
  return {
    child,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/**
 * Activates the window through the window manager. Openbox drops map requests that
 * arrive while it is still starting, so the window is mapped again until it shows.
 */
async function activate(id) {
  await waitFor("the window to be active", async () => {
    await xdotool(["windowmap", id]);
    await xdotool(["windowactivate", id]).catch(() => undefined);
    return (await rootProperty("_NET_ACTIVE_WINDOW")).includes(`0x${Number(id).toString(16)}`);
  });
}

describe("the front window under a window manager", () => {
  const title = "Quarterly  report?id=42 notes";
  let home;
  let openbox;
  let note;
  let noteId;
  let driver;

  before(async () => {
    openbox = startProgram("openbox", ["--sm-disable"]);
    await waitFor("openbox", async () =>
      /window id/.test(await rootProperty("_NET_SUPPORTING_WM_CHECK")),
    );
    home = makeHome();
    // GIO watches this folder; a desktop file added later names the application.
    mkdirSync(join(home.base, "data", "applications"), { recursive: true });
    driver = await startDriver(home);
    await waitFor("the companion window", () => findWindow("Pimblet"));

    // xmessage sets WM_CLASS ("probe-note", "Xmessage") and WM_NAME only; the pid an
    // EWMH client would announce is added here.
    note = startProgram("xmessage", ["-name", "probe-note", "-title", title, "hello"]);
    noteId = await waitFor("the note window", async () => {
      const ids = await xdotool(["search", "--classname", "^probe-note$"]).catch(() => "");
      return ids.split(/\s+/).filter(Boolean)[0];
    });
    await run("xprop", [
      "-id",
      noteId,
      "-f",
      "_NET_WM_PID",
      "32c",
      "-set",
      "_NET_WM_PID",
      String(note.child.pid),
    ]);
  });

  after(async () => {
    await driver?.quit();
    await note?.stop();
    await openbox?.stop();
    home?.remove();
  });

  const ask = async (shareTitles, userBlocklist) =>
    (await driver.invoke("get_active_window", { shareTitles, userBlocklist })).value;

  test("names the client in front and cleans its title", async () => {
    await activate(noteId);
    assert.deepEqual(await ask(true, ["slack", "app:/usr/bin/other"]), {
      status: "ok",
      appId: realpathSync("/usr/bin/xmessage"),
      appName: "Xmessage",
      processName: "xmessage",
      title: "Quarterly report notes",
    });
    assert.equal((await ask(false, [])).title, null);
  });

  test("blocks the client once its keyword or its id is excluded", async () => {
    await activate(noteId);
    for (const blocklist of [
      ["  XMESSAGE "],
      ["quarterly"],
      [`app:${realpathSync("/usr/bin/xmessage")}`],
    ]) {
      assert.deepEqual(await ask(true, blocklist), { status: "blocked", reason: "user-excluded" });
    }
  });

  test("a desktop file installed while running names the application", async () => {
    writeFileSync(
      join(home.base, "data", "applications", "org.example.ProbeNotes.desktop"),
      "[Desktop Entry]\nType=Application\nName=Probe Notes\nExec=xmessage %F\nStartupWMClass=probe-note\n",
    );
    await activate(noteId);
    const named = await waitFor("the desktop file to be read", async () => {
      const answer = await ask(true, []);
      return answer.appId === "org.example.ProbeNotes.desktop" && answer;
    });
    assert.equal(named.appName, "Probe Notes");
    assert.equal(named.processName, "xmessage");

    const apps = (await driver.invoke("get_activity_apps")).value;
    assert.deepEqual(
      apps.find((app) => app.id === "org.example.ProbeNotes.desktop"),
      {
        id: "org.example.ProbeNotes.desktop",
        displayName: "Probe Notes",
        executableName: "xmessage",
      },
    );
  });

  test("our own windows are never the front window", async () => {
    await driver.invoke("open_settings");
    const settings = await waitFor("the settings window", () => findWindow("Pimblet Settings"));
    await activate(settings);
    assert.deepEqual(await ask(true, []), { status: "unavailable" });
  });
});
