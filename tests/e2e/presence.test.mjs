// Presence from the keyboard: the core reads the X server's input idle time, so typing
// with the pointer left alone counts; a server without the extension answers null and
// the companion page says once that only the cursor shows presence.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { describe, test } from "node:test";

import {
  findWindow,
  logLines,
  makeHome,
  sleep,
  startDriver,
  waitFor,
  xdotool,
} from "./harness.mjs";

const NO_INPUT_IDLE = /does not report input idle time/;

async function startCompanion(home) {
  const driver = await startDriver(home);
  await waitFor("the companion window", () => findWindow("Pimblet", home.env));
  return driver;
}

describe("presence from the keyboard", () => {
  test("typing with the pointer untouched brings the input idle time below 2 s", async () => {
    const home = makeHome();
    // Ended before the next test: a second app on the same session bus would hand over to it.
    const driver = await startCompanion(home);
    try {
      const cursor = (await driver.invoke("monitor|cursor_position")).value;
      await sleep(10_000);
      const untouched = (await driver.invoke("input_idle_seconds")).value;
      assert.equal(typeof untouched, "number");
      assert.ok(untouched >= 9, `idle ${untouched} s after 10 s without input`);

      await xdotool(["type", "--delay", "30", "hello"]);
      const typed = (await driver.invoke("input_idle_seconds")).value;
      assert.ok(typed < 2, `idle ${typed} s right after typing`);
      // The pointer never moved, so the cursor rule alone would still count the user away.
      assert.deepEqual((await driver.invoke("monitor|cursor_position")).value, cursor);
      assert.match((await driver.invoke("input_idle_seconds", { since: 1 })).error, /since/);
      assert.deepEqual(
        logLines(home).filter((l) => NO_INPUT_IDLE.test(l)),
        [],
      );
    } finally {
      await driver.quit();
      home.remove();
    }
  });

  test("without the extension the answer is null and the page logs it once", async () => {
    const display = `:${200 + Math.floor(Math.random() * 50)}`;
    const server = spawn(
      "Xvfb",
      [
        display,
        "-screen",
        "0",
        "1280x800x24",
        "-nolisten",
        "tcp",
        "-extension",
        "MIT-SCREEN-SAVER",
      ],
      { stdio: "ignore" },
    );
    const home = makeHome();
    home.env.DISPLAY = display;
    delete home.env.XAUTHORITY;
    let driver;
    try {
      await waitFor("the X server without the extension", () =>
        xdotool(["getdisplaygeometry"], home.env).then(() => true),
      );
      driver = await startCompanion(home);
      assert.equal((await driver.invoke("input_idle_seconds")).value, null);
      await waitFor("the fallback logged", () => logLines(home).some((l) => NO_INPUT_IDLE.test(l)));
      // Not asked again, so not logged again.
      await sleep(6_000);
      const lines = logLines(home).filter((l) => NO_INPUT_IDLE.test(l));
      assert.equal(lines.length, 1, lines.join("\n"));
      assert.match(lines[0], /\[STATE\]/);
    } finally {
      await driver?.quit();
      server.kill("SIGTERM");
      home.remove();
    }
  });
});
