// Reminder delivery when the wall clock is set or the time zone changes, against the real
// database: what is queued when (local wall-clock time), and what is stored afterwards.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import {
  alarm,
  localTime,
  MIN,
  recordQueued,
  storedRig,
  water,
} from "../testing/reminder-test-kit";

const HOUR = 60 * MIN;
const BERLIN = "Europe/Berlin";

let db: TestDatabase;
beforeEach(() => {
  db = openTestDatabase();
});
afterEach(() => {
  process.env.TZ = BERLIN;
  db.close();
});

const row = (table: string, id: string) =>
  db.raw.prepare(`SELECT * FROM ${table} WHERE id = ?`).get(id) as Record<string, unknown>;

/** START is Monday 6 January 2025, 09:00 in Berlin. */
const today = (h: number, m: number) => new Date(2025, 0, 6, h, m).getTime();

/** A one-shot 10:00 alarm and a daily 10:30 one with a 5-minute warning. */
const standupAndLunch = () => [
  alarm(today(10, 0), { atMinutes: 600 }),
  alarm(today(10, 30), {
    id: "alarm-lunch",
    label: "Lunch",
    atMinutes: 630,
    repeatDaily: true,
    leadMinutes: 5,
  }),
];

describe("ReminderController when the wall clock jumps", () => {
  it("after a 2 h jump ahead that is then corrected, rings today's alarms and reminders at their time", async () => {
    const rig = await storedRig(db.source, [water(today(9, 45))], standupAndLunch());
    const queued = recordQueued(rig);
    rig.time.advance(10 * MIN); // 09:10
    rig.time.setClock(2 * HOUR); // shows 11:10
    rig.time.advance(MIN + 30_000);
    rig.time.setClock(-2 * HOUR); // corrected at 09:11:30
    rig.time.advance(today(10, 45) - rig.time.now);

    expect(queued).toEqual([
      // What fell due during the jump comes once, none of it skipped as late...
      "11:10:30 alarm:alarm-standup",
      "11:10:30 alarm:alarm-lunch",
      "11:10:30 reminder:water",
      // ...and once the clock is right again everything keeps its real time.
      "09:57:00 reminder:water",
      "10:00:00 alarm:alarm-standup",
      "10:25:00 alarm:alarm-lunch:lead",
      "10:30:00 alarm:alarm-lunch",
      "10:42:00 reminder:water",
    ]);
    expect(rig.log.messages("warn")).toEqual([
      "The clock was set back 120 min; rescheduling from the restored time",
    ]);
    await rig.flush();
    expect(row("alarms", "alarm-standup")).toMatchObject({
      enabled: 0,
      last_triggered: today(10, 0),
    });
    expect(row("alarms", "alarm-lunch")).toMatchObject({
      enabled: 1,
      next_trigger: new Date(2025, 0, 7, 10, 30).getTime(),
    });
    expect(row("reminders", "water")).toMatchObject({
      last_triggered: today(10, 42),
      next_trigger: today(11, 27),
    });
  });

  it("started on a clock 2 h ahead that is then corrected, still rings today's alarms at their time", async () => {
    // A dual-boot machine before its time service corrects the clock: the page starts at
    // 09:00 but sees 11:00, so water looks overdue, Lunch missed and Standup late.
    const rig = await storedRig(db.source, [water(today(8, 50))], standupAndLunch(), today(11, 0));
    const queued = recordQueued(rig);
    rig.time.advance(MIN);
    rig.time.setClock(-2 * HOUR); // corrected at 09:01, noticed at the check at 09:01:30
    rig.time.advance(today(10, 45) - rig.time.now);

    expect(queued).toEqual([
      "09:46:30 reminder:water",
      "10:00:00 alarm:alarm-standup",
      "10:25:00 alarm:alarm-lunch:lead",
      "10:30:00 alarm:alarm-lunch",
      "10:31:30 reminder:water",
    ]);
    expect(rig.log.messages("warn")).toEqual([
      'Alarm "Standup" was 60 min late; skipping it',
      "The clock was set back 120 min; rescheduling from the restored time",
    ]);
  });

  it("delivers what fell due during a jump ahead once, however many intervals it spans", async () => {
    const rig = await storedRig(db.source, [water(today(9, 45))], standupAndLunch());
    const queued = recordQueued(rig);
    rig.time.setClock(5 * HOUR);
    rig.time.advance(10 * MIN);
    expect(queued).toEqual([
      "14:00:30 alarm:alarm-standup",
      "14:00:30 alarm:alarm-lunch",
      "14:00:30 reminder:water",
    ]);
    expect(rig.log.messages("warn")).toEqual([]);
    await rig.flush();
    expect(row("reminders", "water")).toMatchObject({ next_trigger: today(14, 45) + 30_000 });
    expect(row("alarms", "alarm-standup")).toMatchObject({ enabled: 0 });
  });
});

describe("ReminderController after a suspend", () => {
  const delivered = [
    "12:00:00 alarm:alarm-standup",
    "12:00:00 alarm:alarm-lunch",
    "12:00:00 reminder:water",
  ];

  it("on the resume notice checks at once: what fell due comes once, and no later check repeats it", async () => {
    const rig = await storedRig(db.source, [water(today(9, 45))], standupAndLunch());
    const queued = recordQueued(rig);
    rig.time.suspend(3 * HOUR); // 09:00 to 12:00 asleep
    rig.controller.checkNow();
    expect(queued).toEqual(delivered);
    rig.time.advance(20 * MIN);
    expect(queued).toEqual(delivered);
    // The notice path wakes the character itself; the clock-gap report is not needed.
    expect(rig.jumpsAhead.count).toBe(0);
    expect(rig.log.messages("info")).toContain(
      "The clock moved 180 min ahead; what fell due meanwhile comes once",
    );
  });

  it("without a notice the next check (at most 30 s on) finds the gap, delivers once and reports it once", async () => {
    const rig = await storedRig(db.source, [water(today(9, 45))], standupAndLunch());
    const queued = recordQueued(rig);
    rig.time.suspend(3 * HOUR);
    rig.time.advance(30_000);
    expect(queued).toEqual(delivered.map((line) => line.replace("12:00:00", "12:00:30")));
    expect(rig.jumpsAhead.count).toBe(1);
    // A notice that arrives after the fallback finds nothing left to deliver.
    rig.controller.checkNow();
    rig.time.advance(20 * MIN);
    expect(queued).toHaveLength(3);
    expect(rig.jumpsAhead.count).toBe(1);
  });

  it.each([
    ["asleep until 10:06", "suspend", 66 * MIN, true],
    ["stalled until 10:04", "stall", 64 * MIN, true],
    ["stalled until 10:06", "stall", 66 * MIN, false],
  ] as const)(
    "by the five-minute rule, the 10:00 alarm %s: rings %s",
    async (_, how, ms, rings) => {
      const rig = await storedRig(db.source, [], standupAndLunch());
      const queued = recordQueued(rig);
      rig.time[how](ms);
      rig.controller.checkNow();
      expect(queued.includes(`${localTime(rig.time.now)} alarm:alarm-standup`)).toBe(rings);
      if (!rings)
        expect(rig.log.messages("warn")).toContain('Alarm "Standup" was 6 min late; skipping it');
    },
  );
});

describe("ReminderController when the time zone changes", () => {
  // 09:22 in Berlin is 17:22 in Tokyo.
  const breakfast = () =>
    alarm(today(9, 22), {
      id: "alarm-breakfast",
      label: "Breakfast",
      atMinutes: 562,
      repeatDaily: true,
    });

  it.each([
    ["at the next start", "before"],
    ["while the companion runs", "running"],
  ])(
    "a daily 09:22 alarm set in Berlin rings at 09:22 in Tokyo after a move noticed %s",
    async (_, when) => {
      if (when === "before") process.env.TZ = "Asia/Tokyo";
      const rig = await storedRig(db.source, [], [breakfast()]);
      const queued = recordQueued(rig);
      rig.time.advance(5 * MIN);
      if (when === "running") process.env.TZ = "Asia/Tokyo";
      rig.time.advance(24 * HOUR);

      expect(queued.filter((line) => line.includes("alarm:"))).toEqual([
        "09:22:00 alarm:alarm-breakfast",
      ]);
      expect(localTime(Date.UTC(2025, 0, 7, 0, 22))).toBe("09:22:00"); // Tuesday morning in Tokyo
      await rig.flush();
      expect(row("alarms", "alarm-breakfast")).toMatchObject({
        last_triggered: Date.UTC(2025, 0, 7, 0, 22),
        next_trigger: Date.UTC(2025, 0, 8, 0, 22),
      });
    },
  );
});
