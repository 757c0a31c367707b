// Another program moves the companion window: off-screen it comes back onto the screen,
// elsewhere on the screen it returns to where the character stands.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  findWindow,
  logLines,
  makeHome,
  startApp,
  storeSettings,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const SCREEN = { width: 1920, height: 1080 }; // no window manager: the work area is the whole screen

describe("a companion window moved by another program", () => {
  let home;
  let app;
  let id;
  before(async () => {
    home = makeHome();
    await storeSettings(home, { behavior: { roamMode: "never" } });
    app = startApp(home);
    id = await waitFor("the companion window", () => findWindow("Pimblet"));
    await waitFor("the character on the floor", async () => {
      const g = await windowGeometry(id);
      return g.mapped && g.width === 128 && g.y + g.height === SCREEN.height && g;
    });
  });
  after(async () => {
    await app.stop();
    home.remove();
  });

  test("far off-screen, it comes back onto the screen's floor", async () => {
    await xdotool(["windowmove", id, "5000", "5000"]);
    const back = await waitFor("the window back on screen", async () => {
      const g = await windowGeometry(id);
      return g.x + g.width <= SCREEN.width && g.y + g.height === SCREEN.height && g;
    });
    assert.equal(
      back.x,
      SCREEN.width - 128,
      "at the right end of the floor, nearest to where it was put",
    );
    assert.ok(logLines(home).some((l) => l.includes("[DISPLAY] The window was moved off-screen")));
  });

  test("elsewhere on the screen, it returns to where the character stands", async () => {
    const before = await windowGeometry(id);
    await xdotool(["windowmove", id, "300", "100"]);
    const back = await waitFor("the window back", async () => {
      const g = await windowGeometry(id);
      return g.x === before.x && g.y === before.y && g;
    });
    assert.deepEqual([back.x, back.y], [before.x, before.y]);
  });
});
