// The settings window follows the desktop's light or dark preference as the Settings
// portal publishes it, live, with a stand-in portal on a private session bus. A portal
// that answers garbage leaves the window as the GTK theme has it, with one log line at
// most. With PIMBLET_SCREENSHOTS=<folder> it saves the screen with the window dark, then
// light.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import {
  findWindow,
  logLines,
  makeHome,
  screenshot,
  startDriver,
  waitFor,
  windowGeometry,
} from "./harness.mjs";
import { startBus, startPeer } from "./private-bus.mjs";
import { pages } from "./settings-driver.mjs";

const run = promisify(execFile);
const SHOTS = process.env.PIMBLET_SCREENSHOTS;
const DARK_BACKGROUND = "rgb(20, 25, 24)";
const LIGHT_BACKGROUND = "rgb(245, 248, 247)";

/** What the settings page shows: its media query and its background colour. */
const appearance = (driver) =>
  driver.evaluate(`return {
    dark: matchMedia("(prefers-color-scheme: dark)").matches,
    background: getComputedStyle(document.body).backgroundColor,
  };`);

/** The colour the screen shows at the settings window's bottom right (the page's background). */
async function screenBackground(file) {
  const id = await waitFor("the settings window", () => findWindow("Pimblet Settings"));
  const { x, y, width, height } = await windowGeometry(id);
  await screenshot(file);
  const { stdout } = await run("convert", [
    file,
    "-format",
    `%[pixel:p{${x + width - 12},${y + height - 12}}]`,
    "info:",
  ]);
  return stdout.trim().replace("srgb", "rgb").replaceAll(",", ", ");
}

/** The page says it, and the screen shows it (WebKit repaints a moment after the style). */
async function showsScheme(app, dark, shot) {
  const want = { dark, background: dark ? DARK_BACKGROUND : LIGHT_BACKGROUND };
  const what = `the settings page ${dark ? "dark" : "light"}`;
  await waitFor(what, async () => {
    const seen = await appearance(app.driver);
    return seen.dark === want.dark && seen.background === want.background && seen;
  });
  const file = shot && SHOTS ? join(SHOTS, shot) : join(app.home.base, "screen.png");
  await waitFor(
    `${what} on screen`,
    async () => (await screenBackground(file)) === want.background,
  );
}

const colourLines = (home) => logLines(home).filter((l) => /colou?r scheme/i.test(l));

/** An app on a session bus of its own where `portalArgs` (or no portal) plays the desktop. */
async function startWithPortal(portalArgs) {
  const home = makeHome();
  const bus = await startBus(join(home.base, "session_bus_socket"));
  home.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const portal = await startPeer("settings-portal.py", [bus.address, ...portalArgs]);
  const driver = await startDriver(home, [], { settings: true });
  const ui = pages(driver);
  await ui.open();
  return {
    home,
    portal,
    driver,
    async stop() {
      await driver?.quit();
      await portal?.stop();
      await bus.stop();
      home.remove();
    },
  };
}

describe("the desktop's colour scheme from the Settings portal", () => {
  let app;
  before(async () => {
    // Read only, double-wrapped, as the portal of Debian 12 answers.
    app = await startWithPortal(["--scheme", "1", "--no-read-one"]);
  });
  after(() => app?.stop());

  test("dark from the start, then light and dark again as the desktop switches", async () => {
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
    await showsScheme(app, true, "color-scheme-1-dark.png");
    await app.portal.say("set 2");
    await showsScheme(app, false, "color-scheme-2-light.png");
    await app.portal.say("set 1");
    await showsScheme(app, true);
    // No preference: the GTK theme decides again (light here).
    await app.portal.say("set 0");
    await showsScheme(app, false);
    assert.deepEqual(colourLines(app.home), []);
  });
});

describe("a Settings portal that answers garbage", () => {
  let app;
  before(async () => {
    app = await startWithPortal(["--garbage"]);
  });
  after(() => app?.stop());

  test("leaves the window light, logs one line, and a good answer later still counts", async () => {
    await waitFor("the complaint", () => colourLines(app.home).length > 0);
    assert.deepEqual(await appearance(app.driver), {
      dark: false,
      background: LIGHT_BACKGROUND,
    });
    await app.portal.say("garbage-signal");
    await app.portal.say("garbage-signal");
    // A good change after the bad ones: once it shows, the bad ones have been handled.
    await app.portal.say("set 1");
    await showsScheme(app, true);
    assert.equal(colourLines(app.home).length, 1, colourLines(app.home).join("\n"));
  });
});
