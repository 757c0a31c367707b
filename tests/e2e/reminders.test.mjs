// A reminder stored as due shortly after start is acted out with its speech bubble, and
// its next time in the database moves on by its interval. A reminder that names the other
// built-in character is delivered by it: Ombrin walks off, Tuft comes in and speaks, and
// Ombrin comes back.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  changeDatabase,
  reminderSchedule,
  makeHome,
  startDriver,
  waitFor,
  watchBubbles,
} from "./harness.mjs";

const WATER_MESSAGE = "Time to drink some water!";

describe("a due reminder", () => {
  let home;
  let driver;
  let dueAt;
  let bubbles;
  const nextTrigger = () => reminderSchedule(home, "water");

  before(async () => {
    home = makeHome();
    await changeDatabase(home, (db) => {
      dueAt = Date.now() + 8000;
      db.prepare("UPDATE reminders SET next_trigger = ? WHERE id = 'water'").run(dueAt);
    });
    driver = await startDriver(home);
    bubbles = await watchBubbles(driver);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("shows its speech bubble on the companion", async () => {
    const text = await waitFor("the speech bubble", () => bubbles.open(), {
      timeout: 45000,
      interval: 250,
    });
    assert.ok(text.includes(WATER_MESSAGE), text);
    // The window grew to hold the bubble above the character.
    const size = await driver.invoke("window|outer_size");
    assert.ok(size.value.height > 128, JSON.stringify(size.value));
  });

  test("moves its stored next time on by its interval", async () => {
    const row = await waitFor("the stored schedule", async () => {
      const r = await nextTrigger();
      return r.last_triggered !== null && r;
    });
    assert.ok(row.last_triggered >= dueAt, "delivered at or after its time");
    assert.equal(row.next_trigger, row.last_triggered + row.interval_minutes * 60_000);
  });
});

describe("a reminder that names the other built-in character", () => {
  let home;
  let driver;
  // Every change of who is drawn (the pack of the main character's frame) or of the
  // bubble's text, recorded in the page as it asks the core to draw.
  const scenes = () => driver.evaluate("return window.__scenes;");

  before(async () => {
    home = makeHome();
    await changeDatabase(home, (db) => {
      db.prepare(
        "UPDATE reminders SET next_trigger = ?, avatar_id = 'tuft' WHERE id = 'water'",
      ).run(Date.now() + 8000);
      // Standing still, awake, and quick on its feet so the walk off and back is short.
      db.prepare("INSERT INTO settings (key, value) VALUES ('settings', ?)").run(
        JSON.stringify({
          behavior: { roamMode: "never", sleepWhenIdle: false },
          character: { speedMultiplier: 4 },
        }),
      );
    });
    driver = await startDriver(home);
    await driver.evaluate(`
      const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
      const post = proto.postMessage;
      window.__scenes = [];
      proto.postMessage = function (message) {
        if (message && message.cmd === "window|draw_characters") {
          const main = message.args.characters.at(-1);
          const pack = /\\/characters\\/([a-z]+)\\//.exec(main?.frame ?? "")?.[1] ?? null;
          const bubble = message.args.bubble?.text ?? null;
          const last = window.__scenes.at(-1);
          if (main && (last?.pack !== pack || last?.bubble !== bubble))
            window.__scenes.push({ pack, bubble });
        }
        return post.call(this, message);
      };
      return true;`);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("hands over to Tuft, who speaks it, then Ombrin comes back", async () => {
    await waitFor(
      "Tuft speaking the reminder",
      async () =>
        (await scenes()).some((s) => s.pack === "tuft" && s.bubble?.includes(WATER_MESSAGE)),
      { timeout: 60000, interval: 250 },
    );
    const seen = await waitFor(
      "Ombrin back after the bubble",
      async () => {
        const all = await scenes();
        const spoke = all.findIndex((s) => s.pack === "tuft" && s.bubble);
        return all.slice(spoke).some((s) => s.pack === "ombrin" && !s.bubble) && all;
      },
      { timeout: 60000, interval: 250 },
    );
    // Ombrin alone until Tuft came in, and it never spoke the reminder itself.
    const first = seen.findIndex((s) => s.pack === "tuft");
    assert.ok(first > 0, JSON.stringify(seen));
    assert.ok(
      seen.slice(0, first).every((s) => s.pack === "ombrin" && !s.bubble),
      JSON.stringify(seen),
    );
    assert.ok(!seen.some((s) => s.pack === "ombrin" && s.bubble), JSON.stringify(seen));
  });
});
