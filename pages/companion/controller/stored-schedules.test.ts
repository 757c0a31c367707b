import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { openTestDatabase } from "../../shared/testing/sqlite-database";
import { loadStoredSchedules } from "./stored-schedules";

const DAY = 86_400_000;
const NOW = Date.UTC(2025, 3, 2, 10, 0);

describe("loading the stored schedules at start", () => {
  it("forgets record entries older than 90 days, keeping the rest", async () => {
    const db = openTestDatabase();
    const insert = db.raw.prepare(
      "INSERT INTO break_records (at, kind, item_id, title, outcome) VALUES (?, 'reminder', 'water', 'Drink water', 'done')",
    );
    for (const at of [NOW - 400 * DAY, NOW - 90 * DAY - 1, NOW - 90 * DAY, NOW - DAY, NOW]) {
      insert.run(at);
    }
    const loaded = await loadStoredSchedules(db.source, NOW, recordingLogger());
    expect(loaded.reminderList.map((r) => r.id)).toEqual(["water", "eyes", "stand", "stretch"]);
    expect(
      db.raw
        .prepare("SELECT at FROM break_records ORDER BY at")
        .all()
        .map((r) => ((r as { at: number }).at - NOW) / DAY),
    ).toEqual([-90, -1, 0]);
    db.close();
  });
});
