// A reminder stored as due shortly after start is acted out with its speech bubble, and
// its next time in the database moves on by its interval.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { changeDatabase, reminderSchedule, makeHome, startDriver, waitFor } from "./harness.mjs";

const WATER_MESSAGE = "Time to drink some water!";

describe("a due reminder", () => {
  let home;
  let driver;
  let dueAt;
  const nextTrigger = () => reminderSchedule(home, "water");

  before(async () => {
    home = makeHome();
    await changeDatabase(home, (db) => {
      dueAt = Date.now() + 8000;
      db.prepare("UPDATE reminders SET next_trigger = ? WHERE id = 'water'").run(dueAt);
    });
    driver = await startDriver(home);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("shows its speech bubble on the companion", async () => {
    const text = await waitFor(
      "the speech bubble",
      () =>
        driver.evaluate(`return document.querySelector('[role="status"]')?.textContent ?? null;`),
      { timeout: 45000, interval: 250 },
    );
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
