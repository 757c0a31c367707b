// The front window as the companion page learns it, on the real executable under a real
// EWMH window manager (openbox) with a plain X client in front: the probe names its
// class, process and executable, the privacy filter cleans its title and blocks it by
// keyword, our own windows never count, and installed desktop files name applications.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import {
  activateWindow,
  findWindow,
  makeHome,
  startDriver,
  startOpenbox,
  startProgram,
  waitFor,
  xdotool,
} from "./harness.mjs";

const run = promisify(execFile);

describe("the front window under a window manager", () => {
  const title = "Quarterly  report?id=42 notes";
  let home;
  let openbox;
  let note;
  let noteId;
  let driver;

  before(async () => {
    openbox = await startOpenbox();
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
    await activateWindow(noteId);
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
    await activateWindow(noteId);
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
    await activateWindow(noteId);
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
    await activateWindow(settings);
    assert.deepEqual(await ask(true, []), { status: "unavailable" });
  });
});
