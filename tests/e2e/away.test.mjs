// Out of sight: with "Only when reminding me" the companion window stays unmapped until a
// reminder is due, the character peeks in from an edge, performs and leaves again; "Step
// out / Come back" from the tray and the settings page's step-out take it off-screen and
// back, without touching the user's "Show companion".
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  changeDatabase,
  makeHome,
  sleep,
  startDriver,
  storeSettings,
  waitFor,
  watchDrawing,
  windowGeometry,
  xdotool,
} from "./harness.mjs";
import { clickTrayEntry, database } from "./settings-driver.mjs";

const WATER_MESSAGE = "Time to drink some water!";

/**
 * The companion window, mapped or not (the harness's lookup finds only mapped ones): of
 * the X windows with its title, GTK's small helper windows aside, the one as large as a
 * character.
 */
function companionWindow() {
  return waitFor("the companion window", async () => {
    let ids;
    try {
      ids = (await xdotool(["search", "--name", "^Pimblet$"])).split(/\s+/).filter(Boolean);
    } catch {
      return null; // xdotool exits 1 when nothing matches
    }
    for (const id of ids) if ((await windowGeometry(id)).width >= 64) return id;
    return null;
  });
}

const bubbleText = (driver) =>
  driver.evaluate(`return document.querySelector('[role="status"]')?.textContent ?? null;`);

describe("with roaming set to reminders only", () => {
  let home;
  let driver;
  let drawn;
  let windowId;
  const mapped = async () => (await windowGeometry(windowId)).mapped;

  before(async () => {
    home = makeHome();
    await storeSettings(home, { behavior: { roamMode: "reminders-only" } });
    await changeDatabase(home, (db) => {
      db.prepare("UPDATE reminders SET next_trigger = ? WHERE id = 'water'").run(
        Date.now() + 30_000,
      );
    });
    driver = await startDriver(home);
    drawn = await watchDrawing(driver);
    windowId = await companionWindow();
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("keeps the companion window unmapped between reminders", async () => {
    await waitFor("the window unmapped", async () => !(await mapped()), { timeout: 20_000 });
    // And it stays so while nothing is due.
    for (let i = 0; i < 5; i++) {
      await sleep(400);
      assert.equal(await mapped(), false);
    }
  });

  test("a due reminder maps it; the character peeks in from an edge, performs and leaves", async () => {
    // Peeking: shifted past the edge of its clipped box and tilted.
    const peek = await waitFor(
      "the character peeking in",
      async () => {
        const c = (await drawn()).characters?.[0];
        return c && c.clip && c.tilt !== 0 && Math.abs(c.offset) > 0.3 && c;
      },
      { timeout: 60_000, interval: 100 },
    );
    assert.equal(Math.sign(peek.offset), peek.tilt > 0 ? -1 : 1, JSON.stringify(peek));
    assert.equal(await mapped(), true);
    const text = await waitFor("the speech bubble", () => bubbleText(driver), {
      timeout: 15_000,
      interval: 250,
    });
    assert.ok(text.includes(WATER_MESSAGE), text);
    const standing = (await drawn()).characters[0];
    assert.deepEqual([standing.offset, standing.tilt], [0, 0]);
    // Then it walks off and the window goes again.
    await waitFor("the window unmapped after the visit", async () => !(await mapped()), {
      timeout: 30_000,
    });
    assert.deepEqual((await drawn()).characters, []);
  });
});

describe("stepping out", () => {
  let home;
  let driver;
  let drawn;
  let windowId;
  const mapped = async () => (await windowGeometry(windowId)).mapped;
  const storedVisible = () =>
    JSON.parse(
      database(home).query("SELECT value FROM settings WHERE key = 'settings'")[0]?.value ?? "{}",
    ).general?.companionVisible;

  before(async () => {
    home = makeHome();
    await storeSettings(home, { behavior: { roamMode: "never" } });
    driver = await startDriver(home);
    drawn = await watchDrawing(driver);
    windowId = await companionWindow();
    await waitFor("the window mapped", mapped, { timeout: 20_000 });
    await waitFor("the character drawn", async () => (await drawn()).characters?.length === 1);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  /** Goes out of sight and comes back, each step asked for by `toggle`. */
  async function outAndBack(toggle) {
    await toggle();
    await waitFor("the window unmapped", async () => !(await mapped()), { timeout: 10_000 });
    assert.deepEqual((await drawn()).characters, []);
    await toggle();
    await waitFor("the window mapped again", mapped, { timeout: 10_000 });
    await waitFor(
      "the character back in full",
      async () => {
        const c = (await drawn()).characters?.[0];
        return c && !c.clip && c.offset === 0 && c.tilt === 0;
      },
      { timeout: 10_000, interval: 100 },
    );
    assert.notEqual(storedVisible(), false);
  }

  test("from the tray's Step out / Come back", async () => {
    await outAndBack(() => clickTrayEntry(home.env, "Step out / Come back"));
  });

  test("from the settings page's step-out", async () => {
    await outAndBack(() =>
      driver.evaluate(
        `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit",
           args: { event: "companion://step-out", payload: null } });
         return true;`,
      ),
    );
  });
});
