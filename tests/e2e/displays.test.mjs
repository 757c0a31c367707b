// Two monitors side by side (an X server with two outputs): the character starts on the
// primary monitor's floor and goes to the other monitor when the settings pin it there.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  findWindow,
  makeHome,
  startDriver,
  startDualHeadDisplay,
  waitFor,
  windowGeometry,
} from "./harness.mjs";

describe("on two monitors", () => {
  let home;
  let dual;
  let driver;
  const geometry = async () => windowGeometry(await findWindow("Pimblet", dual.env), dual.env);

  before(async () => {
    home = makeHome();
    dual = await startDualHeadDisplay(home);
    driver = await startDriver({ ...home, env: { ...home.env, DISPLAY: dual.display } });
  });
  after(async () => {
    await driver?.quit();
    dual?.stop();
    home.remove();
  });

  test("the page sees both monitors", async () => {
    const monitors = (await driver.invoke("monitor|available")).value;
    assert.deepEqual(
      monitors.map((m) => [m.name, m.position.x, m.size.width]),
      [
        ["DUMMY0", 0, 960],
        ["DUMMY1", 960, 960],
      ],
    );
    assert.equal((await driver.invoke("monitor|primary")).value.name, "DUMMY0");
  });

  test("the character stands on the floor of the primary monitor", async () => {
    const g = await waitFor("the companion on the primary floor", async () => {
      const now = await geometry();
      return (
        now.mapped &&
        now.width === 128 &&
        now.y + now.height === 1080 &&
        now.x + now.width <= 960 &&
        now
      );
    });
    assert.ok(g);
  });

  test("pinned to the other monitor, it goes there", async () => {
    await driver.evaluate(`
      await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit", args: {
        event: "companion://settings-changed",
        payload: { display: { mode: "specific", specificDisplayId: "DUMMY1" } } } });
      return true;`);
    const g = await waitFor(
      "the companion on the second monitor's floor",
      async () => {
        const now = await geometry();
        return now.x >= 960 && now.x + now.width <= 1920 && now.y + now.height === 1080 && now;
      },
      { timeout: 45000, interval: 250 },
    );
    assert.ok(g);
  });
});
