import { describe, expect, it } from "vitest";
import { recordingLogger } from "../testing/recording-logger";
import { builtInReminders, MINUTE_MS, newReminder, type Reminder } from "./reminder";
import { ReminderScheduler } from "./reminder-scheduler";

/** A weekday in January, local time; reminders count absolute milliseconds anyway. */
const at = (h: number, m: number, s = 0) => new Date(2027, 0, 11, h, m, s).getTime();

function setUp(start: number) {
  let now = start;
  const log = recordingLogger();
  const scheduler = new ReminderScheduler(() => now, log);
  return {
    scheduler,
    log,
    setTime: (t: number) => (now = t),
  };
}

function builtIn(id: string, nextTrigger: number, changes: Partial<Reminder> = {}): Reminder {
  const base = builtInReminders(0).find((r) => r.id === id)!;
  return { ...base, nextTrigger, ...changes };
}

const schedules = (list: readonly Reminder[]) =>
  list.map((r) => ({ id: r.id, lastTriggered: r.lastTriggered, nextTrigger: r.nextTrigger }));

describe("ReminderScheduler.restore", () => {
  it("keeps a freshly seeded set: first times 45, 20, 60 and 90 minutes on, stretch off", () => {
    const start = at(8, 0);
    const { scheduler, log } = setUp(start);
    scheduler.restore(builtInReminders(start));
    expect(
      scheduler.all().map((r) => [r.id, r.enabled, (r.nextTrigger - start) / MINUTE_MS]),
    ).toEqual([
      ["water", true, 45],
      ["eyes", true, 20],
      ["stand", true, 60],
      ["stretch", false, 90],
    ]);
    expect(log.lines).toEqual([
      { level: "info", message: "Restored 4 reminder(s)", detail: ["water", "eyes", "stand"] },
    ]);
  });

  it.each([
    ["due while closed (09:30, started 11:00)", "water", at(9, 30), at(11, 0), at(11, 45)],
    ["not yet due (09:50, started 09:20)", "stand", at(9, 50), at(9, 20), at(9, 50)],
    ["due exactly at start", "eyes", at(9, 0), at(9, 0), at(9, 20)],
    ["a stored time of 0", "eyes", 0, at(9, 0), at(9, 20)],
  ])("a reminder %s next falls due at the expected time", (_, id, stored, start, expected) => {
    const { scheduler } = setUp(start);
    scheduler.restore([builtIn(id, stored, { lastTriggered: at(8, 0) })]);
    const [restored] = scheduler.all();
    expect(restored.nextTrigger).toBe(expected);
    // A reset clears the last time; a kept reminder keeps it.
    expect(restored.lastTriggered).toBe(stored > start ? at(8, 0) : null);
    expect(scheduler.takeDue()).toEqual([]);
  });
});

describe("ReminderScheduler.takeDue", () => {
  it("fires a reminder checked late once and counts the next time from the check", () => {
    const { scheduler, log, setTime } = setUp(at(9, 0));
    scheduler.replaceAll([builtIn("water", at(10, 0))]);
    setTime(at(10, 0, 20));
    const due = scheduler.takeDue();
    expect(schedules(due)).toEqual([
      { id: "water", lastTriggered: at(10, 0, 20), nextTrigger: at(10, 45, 20) },
    ]);
    expect(scheduler.all()).toEqual(due);
    expect(log.lines).toEqual([{ level: "info", message: "Drink water reminder triggered" }]);
    expect(scheduler.takeDue()).toEqual([]);
  });

  it("moves a disabled reminder on in steps of its interval without ever returning it", () => {
    const { scheduler, log, setTime } = setUp(at(9, 0));
    scheduler.replaceAll([builtIn("stretch", at(10, 0))]);
    const seen: number[] = [];
    for (const check of [at(10, 0), at(11, 0), at(11, 30), at(13, 0)]) {
      setTime(check);
      expect(scheduler.takeDue()).toEqual([]);
      seen.push(scheduler.all()[0].nextTrigger);
    }
    expect(seen).toEqual([at(11, 30), at(11, 30), at(13, 0), at(14, 30)]);
    expect(log.lines).toEqual([]);
  });

  it("returns reminders due together in list order, not in order of their times", () => {
    const { scheduler, setTime } = setUp(at(9, 0));
    scheduler.replaceAll([
      builtIn("water", at(10, 5)),
      builtIn("stretch", at(10, 0)),
      builtIn("eyes", at(10, 0)),
      builtIn("stand", at(10, 30)),
    ]);
    setTime(at(10, 10));
    expect(scheduler.takeDue().map((r) => r.id)).toEqual(["water", "eyes"]);
  });

  it("after a long sleep delivers each overdue reminder once, counted on from the waking check", () => {
    const { scheduler, setTime } = setUp(at(9, 50));
    scheduler.replaceAll([
      builtIn("water", at(10, 0)),
      builtIn("eyes", at(10, 10)),
      builtIn("stand", at(10, 40)),
    ]);
    // Suspended at 09:50; the first check after waking runs at 13:00:10.
    setTime(at(13, 0, 10));
    expect(scheduler.sleepMs()).toBe(0);
    expect(schedules(scheduler.takeDue())).toEqual([
      { id: "water", lastTriggered: at(13, 0, 10), nextTrigger: at(13, 45, 10) },
      { id: "eyes", lastTriggered: at(13, 0, 10), nextTrigger: at(13, 20, 10) },
      { id: "stand", lastTriggered: at(13, 0, 10), nextTrigger: at(14, 0, 10) },
    ]);
    setTime(at(13, 0, 40));
    expect(scheduler.takeDue()).toEqual([]);
  });

  it("leaves records that are not due as the very same objects", () => {
    const { scheduler, setTime } = setUp(at(9, 0));
    scheduler.replaceAll([builtIn("water", at(10, 0)), builtIn("eyes", at(9, 30))]);
    const before = scheduler.all();
    setTime(at(9, 45));
    scheduler.takeDue();
    const after = scheduler.all();
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
  });
});

describe("ReminderScheduler.replaceAll and deferAll", () => {
  it("adopts an edited list without a reset, so a time already past falls due at the next check", () => {
    const { scheduler, setTime } = setUp(at(10, 0));
    scheduler.restore([builtIn("eyes", at(10, 15))]);
    const edited = { ...newReminder(at(9, 0), () => 0), nextTrigger: at(9, 59) };
    const list = [builtIn("eyes", at(10, 15)), edited];
    scheduler.replaceAll(list);
    list.pop();
    expect(scheduler.all().map((r) => r.nextTrigger)).toEqual([at(10, 15), at(9, 59)]);
    setTime(at(10, 0, 5));
    expect(scheduler.takeDue().map((r) => r.id)).toEqual([edited.id]);
  });

  it("after a pause from 10:00 to 10:30 moves eyes from 10:05 to 10:35, enabled or not", () => {
    const { scheduler, setTime } = setUp(at(10, 0));
    scheduler.replaceAll([builtIn("eyes", at(10, 5)), builtIn("stretch", at(11, 0))]);
    setTime(at(10, 30));
    scheduler.deferAll(at(10, 30) - at(10, 0));
    expect(scheduler.all().map((r) => r.nextTrigger)).toEqual([at(10, 35), at(11, 30)]);
    setTime(at(10, 34, 59));
    expect(scheduler.takeDue()).toEqual([]);
    setTime(at(10, 35));
    expect(scheduler.takeDue().map((r) => r.id)).toEqual(["eyes"]);
  });

  it.each([-60_000, 0, Number.NaN])("ignores a pause length of %d", (ms) => {
    const { scheduler } = setUp(at(10, 0));
    scheduler.replaceAll([builtIn("eyes", at(10, 5))]);
    scheduler.deferAll(ms);
    expect(scheduler.all()[0].nextTrigger).toBe(at(10, 5));
  });
});

describe("ReminderScheduler.sleepMs", () => {
  const now = at(10, 0);
  it.each<[string, Array<[boolean, number]>, number]>([
    ["no reminders", [], 30_000],
    ["none enabled", [[false, now + 1_000]], 30_000],
    [
      "the earliest enabled one",
      [
        [true, now + 20_000],
        [true, now + 12_000],
      ],
      12_000,
    ],
    [
      "a disabled one sooner is ignored",
      [
        [false, now + 1_000],
        [true, now + 12_000],
      ],
      12_000,
    ],
    ["an overdue one", [[true, now - 5_000]], 0],
    ["one far ahead", [[true, now + 45 * MINUTE_MS]], 30_000],
    [
      "a corrupt time is ignored",
      [
        [true, Number.NaN],
        [true, now + 7_000],
      ],
      7_000,
    ],
  ])("with %s", (_, entries, expected) => {
    const { scheduler } = setUp(now);
    scheduler.replaceAll(
      entries.map(([enabled, next], i) => builtIn("eyes", next, { id: `r${i}`, enabled })),
    );
    expect(scheduler.sleepMs()).toBe(expected);
  });
});

describe("ReminderScheduler.followClockBack", () => {
  it("brings a reminder waiting longer than its interval back to one interval from now", () => {
    // Fired at 11:10 on a clock 2 h ahead; the clock is set back to 09:12.
    const { scheduler } = setUp(at(9, 12));
    scheduler.replaceAll([
      builtIn("water", at(11, 55), { lastTriggered: at(11, 10) }),
      builtIn("eyes", at(9, 30)), // within its 20 minutes: keeps its time
      builtIn("stretch", at(12, 0)), // disabled ones too
    ]);
    expect(scheduler.followClockBack(at(9, 12))).toBe(2);
    expect(scheduler.all().map((r) => [r.id, r.nextTrigger])).toEqual([
      ["water", at(9, 57)],
      ["eyes", at(9, 30)],
      ["stretch", at(10, 42)],
    ]);
    expect(scheduler.sleepMs()).toBe(30_000);
    expect(scheduler.takeChanged().map((r) => r.id)).toEqual(["water", "stretch"]);
  });
});

describe("ReminderScheduler.takeChanged", () => {
  it("gives only the reminders that moved since the last call, in list order", () => {
    const { scheduler, setTime } = setUp(at(9, 0));
    const many = Array.from({ length: 1000 }, (_, i) =>
      builtIn("eyes", at(10, 0) + i * MINUTE_MS, { id: `r${i}` }),
    );
    // Stored out of time order: the list order still rules what comes out.
    many[500] = { ...many[500], nextTrigger: at(9, 30) };
    scheduler.restore([builtIn("water", at(8, 0)), ...many]);
    expect(scheduler.takeChanged().map((r) => r.id)).toEqual(["water"]); // reset at start
    expect(scheduler.takeChanged()).toEqual([]);

    setTime(at(10, 2)); // water's fresh 45 minutes are up too
    const moved = ["water", "r0", "r1", "r2", "r500"];
    expect(scheduler.takeDue().map((r) => r.id)).toEqual(moved);
    expect(scheduler.takeChanged().map((r) => r.id)).toEqual(moved);
    expect(scheduler.takeChanged()).toEqual([]);
  });

  it("carries reminders whose write failed along with the next write, without causing one", () => {
    const { scheduler, setTime } = setUp(at(9, 0));
    scheduler.replaceAll([builtIn("water", at(9, 10)), builtIn("eyes", at(9, 20))]);
    setTime(at(9, 10));
    scheduler.takeDue();
    const failed = scheduler.takeChanged();
    scheduler.keepUnsaved(failed);
    expect(scheduler.takeChanged()).toEqual([]);

    setTime(at(9, 20));
    scheduler.takeDue();
    expect(scheduler.takeChanged().map((r) => [r.id, r.nextTrigger])).toEqual([
      ["water", at(9, 55)],
      ["eyes", at(9, 40)],
    ]);
  });
});
