// How each reminder and alarm ended, as it lands in the record of breaks in real SQLite,
// and in which transaction.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Alarm } from "../../shared/alarms/alarm";
import type { SqlExecutor, SqlStatement } from "../../shared/db/connection";
import type { Reminder } from "../../shared/reminders/reminder";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import { alarm, eyes, MIN, START, storedRig, water } from "../testing/reminder-test-kit";

let db: TestDatabase;
beforeEach(() => {
  db = openTestDatabase();
});
afterEach(() => db.close());

/** The real executor, keeping every write as the statements of its transaction. */
function recordingWrites(executor: SqlExecutor) {
  const writes: SqlStatement[][] = [];
  const source = async (): Promise<SqlExecutor> => ({
    select: (query, values) => executor.select(query, values),
    execute: (query, values) => {
      writes.push([{ query, values }]);
      return executor.execute(query, values);
    },
    batch: (statements) => {
      writes.push([...statements]);
      return executor.batch(statements);
    },
  });
  return { writes, source };
}

/** "<table> <id>" for each statement of a write: what it touched. */
const touched = (batch: readonly SqlStatement[]) =>
  batch.map((s) => {
    const table = /(?:UPDATE|INTO) (\w+)/.exec(s.query)?.[1] ?? s.query;
    const id = table === "break_records" ? s.values?.[2] : s.values?.[s.values.length - 1];
    return `${table} ${String(id)}`;
  });

const recordRows = () =>
  db.raw
    .prepare("SELECT at, kind, item_id, title, outcome FROM break_records ORDER BY id")
    .all()
    .map((r) => {
      const row = r as {
        at: number;
        kind: string;
        item_id: string;
        title: string;
        outcome: string;
      };
      return `${Math.round((row.at - START) / 1000)}s ${row.kind} ${row.item_id} "${row.title}" ${row.outcome}`;
    });

type Rig = Awaited<ReturnType<typeof storedRig>>;

/** Water due a minute in, shown from then on (in place, at once). */
function showWater(rig: Rig) {
  rig.time.advance(MIN);
  rig.tick();
  expect(rig.controller.currentAnnouncement()?.key).toBe("reminder:water");
}

describe("the record of breaks", () => {
  it.each<{
    path: string;
    act: (rig: Rig) => void;
    rows: string[];
    /** The one write holding the entries, as what it touched. */
    batch: string[];
    reminders?: Reminder[];
    alarms?: Alarm[];
  }>([
    {
      path: "a bubble left to time out is delivered",
      act: (rig) => {
        showWater(rig);
        rig.run(10);
      },
      rows: ['69s reminder water "Drink water" delivered'],
      batch: ["break_records water"],
    },
    {
      path: "the character dragged away mid-bubble counts as delivered",
      act: (rig) => {
        showWater(rig);
        rig.run(2);
        rig.controller.cancelCurrent();
      },
      rows: ['62s reminder water "Drink water" delivered'],
      batch: ["break_records water"],
    },
    {
      path: "done, with no schedule change of its own",
      act: (rig) => {
        showWater(rig);
        rig.run(2);
        rig.controller.endCurrent("done");
      },
      rows: ['62s reminder water "Drink water" done'],
      batch: ["break_records water"],
    },
    {
      path: "skipped",
      act: (rig) => {
        showWater(rig);
        rig.run(2);
        rig.controller.endCurrent("skipped");
      },
      rows: ['62s reminder water "Drink water" skipped'],
      batch: ["break_records water"],
    },
    {
      path: "snoozed, in the transaction that moves the reminder to its new time",
      act: (rig) => {
        showWater(rig);
        rig.run(2);
        rig.controller.snoozeCurrent(10);
      },
      rows: ['62s reminder water "Drink water" snoozed'],
      batch: ["reminders water", "break_records water"],
    },
    {
      path: "a natural break, in the transaction that restarts its interval",
      act: (rig) => {
        rig.controller.userLeft(START);
        rig.time.advance(3 * MIN);
        rig.controller.userReturned(START + 3 * MIN, 3 * MIN);
      },
      rows: ['180s reminder eyes "Eye break" natural'],
      batch: ["reminders eyes", "break_records eyes"],
      reminders: [eyes(START + 20 * MIN)],
      alarms: [],
    },
    {
      path: "expired while the character was busy, each at its expiry",
      act: (rig) => {
        rig.host.busy = true;
        rig.time.advance(7 * MIN);
        rig.host.busy = false;
        rig.tick();
        expect(rig.controller.isPerforming()).toBe(false);
      },
      rows: [
        '420s alarm alarm-standup "Standup" expired',
        '360s reminder water "Drink water" expired',
      ],
      batch: ["break_records alarm-standup", "break_records water"],
    },
    {
      path: "an alarm rung and done",
      act: (rig) => {
        rig.time.advance(2 * MIN);
        rig.run(2);
        rig.controller.endCurrent("done");
      },
      rows: ['122s alarm alarm-standup "Standup" done'],
      batch: ["break_records alarm-standup"],
    },
    {
      path: "an alarm snoozed (kept in memory, so the entry goes alone)",
      act: (rig) => {
        rig.time.advance(2 * MIN);
        rig.run(2);
        rig.controller.snoozeCurrent(5);
      },
      rows: ['122s alarm alarm-standup "Standup" snoozed'],
      batch: ["break_records alarm-standup"],
    },
  ])("$path", async ({ act, rows, batch, reminders, alarms }) => {
    const writes = recordingWrites(db.executor);
    // Water due in a minute, the eye break (1 min away counts) in 20, the alarm in 2.
    const rig = await storedRig(
      writes.source,
      reminders ?? [water(START + MIN), eyes(START + 20 * MIN)],
      alarms ?? [alarm(START + 2 * MIN)],
    );
    await rig.flush();
    writes.writes.length = 0;
    act(rig);
    await rig.flush();
    expect(recordRows()).toEqual(rows);
    const holding = writes.writes.filter((w) => w.some((s) => s.query.includes("break_records")));
    expect(holding.map(touched)).toEqual([batch]);
  });

  it("keeps no entry for an alarm's early warning", async () => {
    const rig = await storedRig(db.source, [], [alarm(START + 10 * MIN, { leadMinutes: 5 })]);
    rig.time.advance(5 * MIN);
    rig.run(15);
    expect(rig.shown()).toEqual(['Showing "Standup (in 5 min)"']);
    await rig.flush();
    expect(recordRows()).toEqual([]);
  });

  it("writes entries kept through a failed write with the next one, none lost or doubled", async () => {
    const rig = await storedRig(db.source, [water(START + MIN)], []);
    db.raw.exec(
      "CREATE TRIGGER disk_full BEFORE INSERT ON break_records " +
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    showWater(rig);
    rig.controller.endCurrent("done");
    await rig.flush();
    expect(rig.log.messages("warn")).toContain("Could not write the record of breaks");
    expect(recordRows()).toEqual([]);

    db.raw.exec("DROP TRIGGER disk_full");
    rig.time.advance(45 * MIN);
    rig.run(1);
    expect(rig.controller.snoozeCurrent(10)?.key).toBe("reminder:water");
    await rig.flush();
    expect(recordRows()).toEqual([
      '60s reminder water "Drink water" done',
      '2761s reminder water "Drink water" snoozed',
    ]);
  });
});
