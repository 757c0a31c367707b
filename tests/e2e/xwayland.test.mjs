// Under a Wayland session the companion runs through XWayland. Mutter (the GNOME
// compositor) runs headless with one 1920x1080 virtual monitor and starts Xwayland; the
// app gets WAYLAND_DISPLAY as in a real session and must still place itself on the floor,
// be carried by the pointer and fall back, and read the input idle time from mutter's
// idle monitor (Xwayland has none of its own).
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { promisify } from "node:util";

import {
  findWindow,
  logLines,
  makeHome,
  sleep,
  startDriver,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const FLOOR = 1080;
const run = promisify(execFile);

async function startMutter() {
  const runtime = mkdtempSync(join(tmpdir(), "pimblet-wayland-"));
  const socket = `pimblet-e2e-${process.pid}`;
  const logFile = join(runtime, "mutter.log");
  const { openSync } = await import("node:fs");
  const out = openSync(logFile, "w");
  const mutter = spawn(
    "mutter",
    ["--headless", "--wayland", "--virtual-monitor", "1920x1080", `--wayland-display=${socket}`],
    { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: ["ignore", out, out] },
  );
  const display = await waitFor(
    "Xwayland under mutter",
    () => /Using public X11 display (:\d+)/.exec(readFileSync(logFile, "utf8"))?.[1],
    { timeout: 30000 },
  );
  const auth = readdirSync(runtime).find((f) => f.startsWith(".mutter-Xwaylandauth"));
  const env = {
    DISPLAY: display,
    XAUTHORITY: auth ? join(runtime, auth) : "",
    WAYLAND_DISPLAY: socket,
    XDG_RUNTIME_DIR: runtime,
    XDG_SESSION_TYPE: "wayland",
  };
  await waitFor("the X11 display", () =>
    xdotool(["getdisplaygeometry"], { ...process.env, ...env }).then((g) => g === "1920 1080"),
  );
  return {
    env,
    async stop() {
      mutter.kill("SIGTERM");
      await new Promise((r) => (mutter.exitCode === null ? mutter.on("exit", r) : r()));
      rmSync(runtime, { recursive: true, force: true });
    },
  };
}

describe("under a Wayland session through XWayland (mutter)", () => {
  test("the companion stands on the floor, is carried by the pointer and falls back", async () => {
    const session = await startMutter();
    const home = makeHome();
    Object.assign(home.env, session.env);
    let driver;
    try {
      driver = await startDriver(home);
      const id = await waitFor("the companion window", () => findWindow("Pimblet", home.env));
      const geometry = () => windowGeometry(id, home.env);
      const start = await waitFor(
        "the character on the floor",
        async () => {
          const g = await geometry();
          return g.mapped && g.width === 128 && g.y + g.height === FLOOR && g;
        },
        { timeout: 30000 },
      );
      // Keep it in place so the pointer can find it.
      await driver.invoke("event|emit", {
        event: "companion://settings-changed",
        payload: { behavior: { roamMode: "never", sleepWhenIdle: false } },
      });
      await sleep(500);
      const here = await geometry();

      const grab = { x: here.x + 64, y: here.y + 80 };
      const x = (args) => xdotool(args, home.env);
      await x(["mousemove", String(grab.x), String(grab.y)]);
      await sleep(400);
      await x(["mousedown", "1"]);
      for (let i = 1; i <= 10; i++) {
        await x(["mousemove", String(grab.x - 30 * i), String(grab.y - 25 * i)]);
        await sleep(60);
      }
      // Read once the window has caught up with the pointer (two equal readings).
      const carried = await waitFor("the window carried up and left", async () => {
        const a = await geometry();
        await sleep(300);
        const g = await geometry();
        return g.x === a.x && g.y === a.y && g.x < here.x - 200 && g.y < here.y - 150 && g;
      });
      await x(["mouseup", "1"]);
      const landed = await waitFor("the character back on the floor", async () => {
        const g = await geometry();
        return g.y + g.height === FLOOR && g;
      });
      assert.ok(
        Math.abs(landed.x - carried.x) < 40,
        `dropped at ${carried.x}, landed at ${landed.x}`,
      );
      assert.ok(start.x !== landed.x);

      // Xwayland offers no input idle time; the session's own idle monitor (mutter's, on
      // the session bus) answers in its place.
      const idle = (await driver.invoke("input_idle_seconds")).value;
      assert.equal(typeof idle, "number", `input_idle_seconds answered ${JSON.stringify(idle)}`);
      const { stdout } = await run("gdbus", [
        "call",
        "--session",
        "--dest",
        "org.gnome.Mutter.IdleMonitor",
        "--object-path",
        "/org/gnome/Mutter/IdleMonitor/Core",
        "--method",
        "org.gnome.Mutter.IdleMonitor.GetIdletime",
      ]);
      const mutterIdle = Number(/uint64 (\d+)/.exec(stdout)[1]) / 1000;
      assert.ok(Math.abs(mutterIdle - idle) < 5, `mutter says ${mutterIdle} s, the app ${idle} s`);
      assert.ok(!logLines(home).some((l) => /does not report input idle time/.test(l)));
      // The pointer over X11 windows is still read: the cursor rule and reactions work there.
      assert.deepEqual((await driver.invoke("monitor|cursor_position")).value, {
        x: grab.x - 300,
        y: grab.y - 250,
      });
    } finally {
      await driver?.quit();
      await session.stop();
      home.remove();
    }
  });
});
