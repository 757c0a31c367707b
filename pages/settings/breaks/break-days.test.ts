// The chart's days from a real database, corrupt rows included; today in words.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { BreakRecordRepository } from "../../shared/db/break-record-repository";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import { countByDay, dayInWords, type OutcomeCounts } from "./break-days";

/** Local wall-clock time (the tests run in Berlin, which went to summer time on 30 March 2025). */
const local = (day: number, hour = 0, minute = 0, month = 3) =>
  new Date(2025, month - 1, day, hour, minute).getTime();
const NOW = local(2, 12, 0, 4);

let db: TestDatabase;
beforeEach(() => {
  db = openTestDatabase();
});
afterEach(() => db.close());

function insert(rows: Array<[unknown, string, string]>) {
  const statement = db.raw.prepare(
    "INSERT INTO break_records (at, kind, item_id, title, outcome) VALUES (?, ?, 'water', 'Drink water', ?)",
  );
  for (const row of rows) statement.run(...row);
}

const brief = (c: OutcomeCounts) =>
  `${c.done}/${c.natural}/${c.snoozed}/${c.skipped} (${c.delivered}, ${c.expired})`;

describe("the record per day", () => {
  it("counts each outcome on its local day, clock changes and corrupt rows included", async () => {
    insert([
      [local(26, 23, 59), "reminder", "done"], // a day too early
      [local(27), "reminder", "done"],
      [local(30, 1, 30), "reminder", "natural"], // before the clock went forward
      [local(30, 23, 30), "alarm", "snoozed"], // a 23-hour day
      [local(31, 0, 10), "reminder", "skipped"],
      [local(2, 9, 0, 4), "reminder", "done"],
      [local(2, 9, 30, 4), "reminder", "done"],
      [local(2, 10, 0, 4), "reminder", "natural"],
      [local(2, 10, 30, 4), "reminder", "delivered"],
      [local(2, 11, 0, 4), "alarm", "expired"],
      [local(2, 11, 30, 4), "reminder", "forgotten"], // corrupt: no such outcome
      ["yesterday", "reminder", "done"], // corrupt: not a time
      [local(2, 11, 45, 4), "visit", "done"], // corrupt: no such kind
      [local(3, 0, 0, 4), "reminder", "done"], // tomorrow
    ]);
    const log = recordingLogger();
    const repository = await BreakRecordRepository.open(db.source, log);
    const days = countByDay(await repository.load(), NOW);

    expect(days.map((d) => `${d.label} ${brief(d.counts)}`)).toEqual([
      "Thu 27 1/0/0/0 (0, 0)",
      "Fri 28 0/0/0/0 (0, 0)",
      "Sat 29 0/0/0/0 (0, 0)",
      "Sun 30 0/1/1/0 (0, 0)",
      "Mon 31 0/0/0/1 (0, 0)",
      "Tue 1 0/0/0/0 (0, 0)",
      "Wed 2 2/1/0/0 (1, 1)",
    ]);
    expect(days[4].start - days[3].start).toBe(23 * 3_600_000);
    expect(log.messages("warn")).toEqual([
      'Skipped break record 11: unknown outcome "forgotten"',
      'Skipped break record 13: unknown kind "visit"',
      // SQLite orders text after every number.
      'Skipped break record 12: bad time "yesterday"',
    ]);
  });

  it.each<[string, Partial<OutcomeCounts>, string, string | null]>([
    ["an empty day", {}, "Today: 0 done, 0 natural breaks, 0 snoozed, 0 skipped", null],
    [
      "a full day",
      { done: 3, natural: 1, snoozed: 1, delivered: 2, expired: 1 },
      "Today: 3 done, 1 natural break, 1 snoozed, 0 skipped",
      "Also 2 shown without an answer, 1 missed while busy.",
    ],
  ])("puts %s in words", (_, counts, taken, unanswered) => {
    const all = { delivered: 0, done: 0, snoozed: 0, skipped: 0, natural: 0, expired: 0 };
    expect(dayInWords({ ...all, ...counts })).toEqual({ taken, unanswered });
  });
});
