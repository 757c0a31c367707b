// Out of sight: with "Only when reminding me" the companion window stays unmapped until a
// reminder is due, the character peeks in from an edge, performs and leaves again; "Step
// out / Come back" from the tray and the settings page's step-out take it off-screen and
// back, without touching the user's "Show companion". A fullscreen window that ends while
// a reminder visits from the edge lets the visit finish; later step-outs and reminders
// work as before.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import {
  activateWindow,
  changeDatabase,
  makeHome,
  sleep,
  startDriver,
  startOpenbox,
  startProgram,
  storeSettings,
  userStaysAtComputer,
  waitFor,
  watchBubbles,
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

/** The bubble text drawn now (watchBubbles must be running). */
const bubbleText = (driver) => driver.evaluate("return window.__bubbleOpen ?? null;");

/** The settings page's "Step out now" (or "Come back"), as the page sends it. */
const stepOut = (driver) =>
  driver.evaluate(
    `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit",
       args: { event: "companion://step-out", payload: null } });
     return true;`,
  );

/** Drawn in full: no shift, tilt or clipping of a walk in or out or of a visit at the edge. */
const inFull = (character) =>
  character && !character.clip && character.offset === 0 && character.tilt === 0;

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
    await watchBubbles(driver);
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
    await watchBubbles(driver);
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
      async () => inFull((await drawn()).characters?.[0]),
      { timeout: 10_000, interval: 100 },
    );
    assert.notEqual(storedVisible(), false);
  }

  test("from the tray's Step out / Come back", async () => {
    await outAndBack(() => clickTrayEntry(home.env, "Step out / Come back"));
  });

  test("from the settings page's step-out", async () => {
    await outAndBack(() => stepOut(driver));
  });
});

describe("a reminder visiting while a fullscreen window keeps the companion away", () => {
  const AWAY_MINUTES = 1;
  let home;
  let driver;
  let drawn;
  let windowId;
  let openbox;
  let client;
  let clientId;
  let bubbles;
  const mapped = async () => (await windowGeometry(windowId)).mapped;
  const fullscreen = (how) =>
    promisify(execFile)("wmctrl", ["-i", "-r", clientId, "-b", `${how},fullscreen`]);
  const backInFull = async () => (await mapped()) && inFull((await drawn()).characters?.[0]);

  before(async () => {
    home = makeHome();
    await changeDatabase(home, (db) => {
      db.prepare("INSERT INTO settings (key, value) VALUES ('settings', ?)").run(
        JSON.stringify({
          behavior: { roamMode: "never", awayMinutes: AWAY_MINUTES, sleepWhenIdle: false },
        }),
      );
      // Only water, every 2 minutes; its first time is called in by the test below.
      db.prepare("UPDATE reminders SET enabled = 0 WHERE id <> 'water'").run();
      db.prepare(
        "UPDATE reminders SET interval_minutes = 2, next_trigger = ? WHERE id = 'water'",
      ).run(Date.now() + 3_600_000);
    });
    driver = await startDriver(home);
    drawn = await watchDrawing(driver);
    await watchBubbles(driver);
    windowId = await companionWindow();
    await waitFor("the character drawn", backInFull, { timeout: 20_000 });
    // Every bubble text the companion draws, in order.
    bubbles = (await watchBubbles(driver)).all;
    openbox = await startOpenbox();
    client = startProgram("xmessage", ["-name", "film-client", "-title", "Film", "film"]);
    clientId = await waitFor("the client window", async () => {
      const ids = await xdotool(["search", "--classname", "^film-client$"]).catch(() => "");
      return ids.split(/\s+/).filter(Boolean)[0];
    });
    await activateWindow(clientId);
  });
  after(async () => {
    await driver?.quit();
    await client?.stop();
    await openbox?.stop();
    home?.remove();
  });

  test("the visit performs to the end, and the character comes back once the window leaves fullscreen", async () => {
    await fullscreen("add");
    await waitFor("the companion out of sight", async () => !(await mapped()), {
      timeout: 30_000,
    });
    // The water reminder falls due now: the settings page's edit notice makes it count.
    database(home).change("UPDATE reminders SET next_trigger = ? WHERE id = 'water'", Date.now());
    await driver.evaluate(
      `await window.webkit.messageHandlers.pimblet.postMessage({ cmd: "event|emit",
         args: { event: "schedule-changed", payload: null } });
       return true;`,
    );
    // It peeks in from an edge and performs there, the fullscreen window still in front.
    await waitFor("the reminder's bubble", async () => (await bubbles()).length === 1, {
      timeout: 60_000,
      interval: 100,
    });
    assert.ok((await bubbles())[0].includes(WATER_MESSAGE));
    const performing = (await drawn()).characters[0];
    assert.equal(performing.clip, true, JSON.stringify(performing));

    // The film ends in the middle of the performance.
    await fullscreen("remove");
    await waitFor("the bubble gone", async () => !(await bubbleText(driver)), {
      timeout: 30_000,
      interval: 100,
    });
    await waitFor("the character back in full", backInFull, { timeout: 20_000, interval: 100 });
  });

  test("a step-out afterwards leaves, stays away its time and comes back", async () => {
    await stepOut(driver);
    await waitFor("the companion out of sight", async () => !(await mapped()), {
      timeout: 15_000,
      interval: 100,
    });
    const left = Date.now();
    await waitFor("the character back in full", backInFull, {
      timeout: (AWAY_MINUTES * 60 + 60) * 1000,
      interval: 250,
    });
    const awaySeconds = (Date.now() - left) / 1000;
    assert.ok(awaySeconds >= AWAY_MINUTES * 60 - 5, `back after ${awaySeconds} s`);
  });

  test("the next reminder is delivered", async () => {
    // The user is at the computer meanwhile: reminders wait for someone away to return.
    const present = userStaysAtComputer();
    await waitFor(
      "the next water reminder",
      async () => {
        present();
        return (await bubbles()).length === 2;
      },
      { timeout: 150_000, interval: 250 },
    );
    assert.ok((await bubbles())[1].includes(WATER_MESSAGE));
  });
});
