import { beforeAll, describe, expect, it } from "vitest";
import { recordingLogger } from "../testing/recording-logger";
import type { Alarm } from "./alarm";
import {
  AlarmScheduler,
  isWorthWarning,
  newAlarm,
  rescheduleAlarm,
  warningMoment,
} from "./alarm-scheduler";

beforeAll(() => {
  // The daylight-saving cases need a zone that has it; `npm test` runs in Europe/Berlin.
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe("Europe/Berlin");
});

const local = (y: number, mo: number, d: number, h: number, mi: number, s = 0) =>
  new Date(y, mo - 1, d, h, mi, s).getTime();
/** A weekday in January. */
const at = (h: number, m: number, s = 0) => local(2027, 1, 11, h, m, s);
const MIN = 60_000;

function standup(changes: Partial<Alarm> = {}): Alarm {
  return {
    id: "alarm-standup",
    label: "Standup",
    message: "",
    enabled: true,
    atMinutes: 9 * 60 + 30,
    repeatDaily: true,
    leadMinutes: 5,
    avatarId: null,
    nextTrigger: at(9, 30),
    leadDone: false,
    lastTriggered: null,
    animation: null,
    ...changes,
  };
}

function setUp(start: number, alarms: Alarm[] = []) {
  let now = start;
  const log = recordingLogger();
  const scheduler = new AlarmScheduler(() => now, log);
  scheduler.restore(alarms);
  log.lines.length = 0;
  return { scheduler, log, setTime: (t: number) => (now = t) };
}

const kinds = (moments: { alarm: Alarm; kind: string }[]) =>
  moments.map((m) => `${m.alarm.id}:${m.kind}`);

describe("alarm rules", () => {
  it("reschedules to the next occurrence and clears the warning flag", () => {
    const moved = rescheduleAlarm(standup({ leadDone: true, nextTrigger: 0 }), at(10, 0));
    expect(moved).toMatchObject({ nextTrigger: local(2027, 1, 12, 9, 30), leadDone: false });
  });

  it.each([
    [5, at(9, 25)],
    [0, undefined],
    [-3, undefined],
  ])("a lead of %d minutes gives the warning moment %s", (leadMinutes, moment) => {
    expect(warningMoment(standup({ leadMinutes }))).toBe(moment);
  });

  it.each([
    [20_001, true],
    [20_000, false],
    [15_000, false],
  ])("an alarm %d ms away is worth warning: %s", (gap, worth) => {
    expect(isWorthWarning(standup(), at(9, 30) - gap)).toBe(worth);
  });

  it.each([
    ["14:07 gives 15:10", local(2027, 1, 11, 14, 7), 910, local(2027, 1, 11, 15, 10)],
    ["14:55 gives 15:55", local(2027, 1, 11, 14, 55), 955, local(2027, 1, 11, 15, 55)],
    ["14:05:30 keeps 15:05", local(2027, 1, 11, 14, 5, 30), 905, local(2027, 1, 11, 15, 5)],
    ["23:58 gives 01:00 tomorrow", local(2027, 1, 11, 23, 58), 60, local(2027, 1, 12, 1, 0)],
  ])("a new alarm made at %s", (_, now, atMinutes, nextTrigger) => {
    expect(newAlarm(now, () => 0.5)).toEqual({
      id: `alarm-${now.toString(36)}-${(500_000).toString(36)}`,
      label: "Alarm",
      message: "",
      enabled: true,
      atMinutes,
      repeatDaily: false,
      leadMinutes: 5,
      avatarId: null,
      nextTrigger,
      leadDone: false,
      lastTriggered: null,
      animation: null,
    });
  });
});

describe("AlarmScheduler.takeDue", () => {
  it("gives a daily 09:30 alarm its warning at 09:25, rings at 09:30 and waits for tomorrow", () => {
    const { scheduler, log, setTime } = setUp(at(9, 0), [standup()]);
    const timeline: Array<[number, string[], number]> = [];
    for (const check of [at(9, 0), at(9, 24, 59), at(9, 25), at(9, 29, 50), at(9, 30), at(9, 31)]) {
      setTime(check);
      timeline.push([check, kinds(scheduler.takeDue()), scheduler.sleepMs()]);
    }
    expect(timeline).toEqual([
      [at(9, 0), [], 30_000],
      [at(9, 24, 59), [], 1_000],
      [at(9, 25), ["alarm-standup:lead"], 30_000],
      [at(9, 29, 50), [], 10_000],
      [at(9, 30), ["alarm-standup:alarm"], 30_000],
      [at(9, 31), [], 30_000],
    ]);
    expect(scheduler.all()[0]).toMatchObject({
      enabled: true,
      nextTrigger: local(2027, 1, 12, 9, 30),
      leadDone: false,
      lastTriggered: at(9, 30),
    });
    expect(log.lines).toEqual([
      { level: "info", message: 'Alarm "Standup" is 5 minute(s) away' },
      { level: "info", message: 'Alarm "Standup" is due' },
    ]);
  });

  it("hands out each moment with the alarm as it stood, before being moved on", () => {
    const { scheduler, setTime } = setUp(at(9, 25), [standup()]);
    const [lead] = scheduler.takeDue();
    setTime(at(9, 30));
    const [ring] = scheduler.takeDue();
    expect([lead.alarm.nextTrigger, lead.alarm.leadDone]).toEqual([at(9, 30), true]);
    expect([ring.alarm.nextTrigger, ring.alarm.lastTriggered]).toEqual([at(9, 30), null]);
  });

  it("rings a one-shot alarm once and switches it off, leaving its time in the past", () => {
    const { scheduler, setTime } = setUp(at(9, 30), [
      standup({ repeatDaily: false, leadDone: true }),
    ]);
    expect(kinds(scheduler.takeDue())).toEqual(["alarm-standup:alarm"]);
    expect(scheduler.all()[0]).toMatchObject({
      enabled: false,
      nextTrigger: at(9, 30),
      lastTriggered: at(9, 30),
    });
    setTime(at(9, 31));
    expect(scheduler.takeDue()).toEqual([]);
    expect(scheduler.sleepMs()).toBe(30_000);
  });

  it.each([
    ["15 s away: dropped", 15_000, []],
    ["20 s away: dropped", 20_000, []],
    ["21 s away: given", 21_000, ["alarm-standup:lead"]],
  ])(
    "a warning whose moment arrives with the alarm %s, and marked done either way",
    (_, gap, expected) => {
      // A check that comes late (after a sleep, say) finds the warning moment long past.
      const { scheduler, setTime } = setUp(at(9, 0), [standup()]);
      setTime(at(9, 30) - gap);
      expect(kinds(scheduler.takeDue())).toEqual(expected);
      expect(scheduler.all()[0].leadDone).toBe(true);
      expect(scheduler.takeDue()).toEqual([]);
    },
  );

  it.each([
    ["on time", 0, "alarm", undefined],
    ["4 min late", 4 * MIN, "alarm", undefined],
    ["exactly 5 min late", 5 * MIN, "alarm", undefined],
    ["5 min and 1 ms late", 5 * MIN + 1, undefined, 'Alarm "Standup" was 5 min late; skipping it'],
    ["6 min late", 6 * MIN, undefined, 'Alarm "Standup" was 6 min late; skipping it'],
    ["6 min 40 s late", 6 * MIN + 40_000, undefined, 'Alarm "Standup" was 7 min late; skipping it'],
    ["3 h late", 180 * MIN, undefined, 'Alarm "Standup" was 180 min late; skipping it'],
  ])("an alarm checked %s", (_, late, rung, warnLine) => {
    const { scheduler, log, setTime } = setUp(at(9, 0), [
      standup({ leadDone: true }),
      standup({ id: "once", repeatDaily: false, leadDone: true }),
    ]);
    setTime(at(9, 30) + late);
    const moments = scheduler.takeDue();
    expect(kinds(moments)).toEqual(rung ? ["alarm-standup:alarm", "once:alarm"] : []);
    const warnings = log.lines.filter((l) => l.level === "warn").map((l) => l.message);
    expect(warnings).toEqual(warnLine ? [warnLine, warnLine] : []);
    // Rung or skipped, both move on: the daily one to tomorrow, the one-shot one off.
    expect(scheduler.all().map((a) => [a.enabled, a.nextTrigger, a.lastTriggered])).toEqual([
      [true, local(2027, 1, 12, 9, 30), at(9, 30) + late],
      [false, at(9, 30), at(9, 30) + late],
    ]);
  });

  it("words a lengthened warning with its new length when the alarm is 3 minutes away", () => {
    // The settings page clears the warning flag when the lead changes.
    const { scheduler, log } = setUp(at(9, 27), [standup({ leadMinutes: 10, leadDone: false })]);
    const [moment] = scheduler.takeDue();
    expect(moment).toMatchObject({ kind: "lead", alarm: { leadMinutes: 10 } });
    expect(log.lines[0].message).toBe('Alarm "Standup" is 10 minute(s) away');
  });

  it("leaves a disabled alarm alone, as the very same object", () => {
    const off = standup({ enabled: false, nextTrigger: at(8, 0) });
    const { scheduler } = setUp(at(9, 0), [off]);
    expect(scheduler.takeDue()).toEqual([]);
    expect(scheduler.all()[0]).toBe(off);
  });

  it.each([
    [
      "07:00 daily across spring forward",
      420,
      local(2027, 3, 27, 7, 0),
      Date.UTC(2027, 2, 28, 5, 0),
    ],
    [
      "02:30 daily into spring forward",
      150,
      local(2027, 3, 27, 2, 30),
      Date.UTC(2027, 2, 28, 1, 30),
    ],
    ["07:00 daily across fall back", 420, local(2027, 10, 30, 7, 0), Date.UTC(2027, 9, 31, 6, 0)],
  ])("%s rings again at the local time", (_, atMinutes, ringAt, expected) => {
    const { scheduler, setTime } = setUp(ringAt, [
      standup({ atMinutes, nextTrigger: ringAt, leadMinutes: 0 }),
    ]);
    scheduler.takeDue();
    expect(new Date(scheduler.all()[0].nextTrigger).toISOString()).toBe(
      new Date(expected).toISOString(),
    );
    setTime(expected);
    expect(kinds(scheduler.takeDue())).toEqual(["alarm-standup:alarm"]);
  });
});

describe("AlarmScheduler.restore", () => {
  it("moves a daily alarm missed three hours before start on without ringing", () => {
    const { scheduler, log } = setUp(at(9, 0));
    scheduler.restore([standup({ nextTrigger: at(6, 0), atMinutes: 360 })]);
    expect(scheduler.all()[0]).toMatchObject({
      nextTrigger: local(2027, 1, 12, 6, 0),
      leadDone: false,
      lastTriggered: null,
    });
    expect(log.lines).toEqual([
      {
        level: "info",
        message: 'Alarm "Standup" was missed while the app was closed; moving it on',
      },
      { level: "info", message: "Restored 1 alarm(s)", detail: ["alarm-standup"] },
    ]);
    expect(scheduler.takeDue()).toEqual([]);
  });

  it.each<[string, Partial<Alarm>, string[]]>([
    [
      "a daily alarm 4 min overdue rings at the first check",
      { atMinutes: 536, nextTrigger: at(8, 56) },
      ["alarm-standup:alarm"],
    ],
    [
      "a one-shot alarm 3 h overdue is skipped at the first check",
      { repeatDaily: false, nextTrigger: at(6, 0) },
      [],
    ],
    [
      "a one-shot alarm stored at 0 is skipped at the first check",
      { repeatDaily: false, nextTrigger: 0 },
      [],
    ],
    ["a switched-off daily alarm stays as it is", { enabled: false, nextTrigger: at(6, 0) }, []],
    ["an alarm still ahead keeps its time", { nextTrigger: at(9, 30), leadDone: true }, []],
  ])("keeps unchanged: %s", (_, changes, firstCheck) => {
    const stored = standup(changes);
    const { scheduler, log } = setUp(at(9, 0));
    scheduler.restore([stored]);
    expect(scheduler.all()[0]).toBe(stored);
    expect(log.lines.map((l) => l.message)).toEqual(["Restored 1 alarm(s)"]);
    expect(kinds(scheduler.takeDue())).toEqual(firstCheck);
  });

  it("moves on a daily alarm stored with time 0 and lists only enabled ids", () => {
    const { scheduler, log } = setUp(at(9, 0));
    scheduler.restore([standup({ nextTrigger: 0 }), standup({ id: "off", enabled: false })]);
    expect(scheduler.all()[0].nextTrigger).toBe(at(9, 30));
    expect(log.lines.at(-1)).toEqual({
      level: "info",
      message: "Restored 2 alarm(s)",
      detail: ["alarm-standup"],
    });
  });
});

describe("AlarmScheduler.sleepMs", () => {
  const now = at(9, 29);
  it.each<[string, Partial<Alarm>[], number]>([
    ["no alarms", [], 30_000],
    ["only a switched-off alarm", [{ enabled: false, nextTrigger: now + 1_000 }], 30_000],
    ["a warning still to come", [{ nextTrigger: now + 5 * MIN + 9_000 }], 9_000],
    ["a warning already given", [{ nextTrigger: now + 5 * MIN + 9_000, leadDone: true }], 30_000],
    ["no warning (lead 0)", [{ nextTrigger: now + 5 * MIN + 9_000, leadMinutes: 0 }], 30_000],
    ["the alarm itself", [{ nextTrigger: now + 4_000, leadDone: true }], 4_000],
    ["an overdue alarm", [{ nextTrigger: now - 4_000, leadDone: true }], 0],
    [
      "the earliest of two",
      [
        { nextTrigger: now + 25_000, leadDone: true },
        { nextTrigger: now + 6_000, leadMinutes: 0 },
      ],
      6_000,
    ],
  ])("with %s", (_, changes, expected) => {
    // One-shot, so the odd times are kept as they are rather than set to the minute of the day.
    const { scheduler } = setUp(
      now,
      changes.map((c, i) => standup({ id: `a${i}`, repeatDaily: false, ...c })),
    );
    expect(scheduler.sleepMs()).toBe(expected);
  });
});

describe("AlarmScheduler and clocks that jump", () => {
  it.each([
    ["due during a 2 h jump", 2 * 60 * MIN, 90 * MIN + 20_000, "alarm"],
    ["due 10 min before a 2 h jump that a check missed", 2 * 60 * MIN, 130 * MIN, undefined],
    ["due during a jump, checked 4 min after it", 30 * MIN, 34 * MIN, "alarm"],
  ])("an alarm %s", (_, jump, lateness, rung) => {
    const { scheduler, log, setTime } = setUp(at(9, 0), [
      standup({ repeatDaily: false, leadDone: true }),
    ]);
    setTime(at(9, 30) + lateness);
    expect(kinds(scheduler.takeDue(undefined, jump))).toEqual(rung ? ["alarm-standup:alarm"] : []);
    expect(log.messages("warn")).toEqual(
      rung ? [] : ['Alarm "Standup" was 10 min late; skipping it'],
    );
    expect(scheduler.all()[0].enabled).toBe(false);
  });

  it("after the clock is set back, schedules again what moved on at the wrong time", () => {
    // The clock ran 2 h ahead until 11:10 and is set back to 09:12.
    const restored = at(9, 12);
    const movedOnAt = at(11, 10);
    const tomorrow = (h: number, m: number) => local(2027, 1, 12, h, m);
    const cases: Array<[string, Partial<Alarm>, Partial<Alarm> | "same"]> = [
      [
        "a daily alarm moved to tomorrow rings today",
        {
          atMinutes: 630,
          nextTrigger: tomorrow(10, 30),
          lastTriggered: movedOnAt,
          leadDone: false,
        },
        { enabled: true, nextTrigger: at(10, 30), leadDone: false },
      ],
      [
        "a daily alarm that rang before 09:12 keeps tomorrow",
        { atMinutes: 480, nextTrigger: tomorrow(8, 0) },
        "same",
      ],
      [
        "a one-shot alarm switched off at 11:10 comes back on",
        {
          repeatDaily: false,
          enabled: false,
          atMinutes: 600,
          nextTrigger: at(10, 0),
          lastTriggered: movedOnAt,
          leadDone: true,
        },
        { enabled: true, nextTrigger: at(10, 0), leadDone: false },
      ],
      [
        "a one-shot alarm whose time passed before 09:12 stays off",
        {
          repeatDaily: false,
          enabled: false,
          atMinutes: 540,
          nextTrigger: at(9, 0),
          lastTriggered: movedOnAt,
        },
        "same",
      ],
      [
        "a one-shot alarm switched off before 09:12 stays off",
        {
          repeatDaily: false,
          enabled: false,
          atMinutes: 600,
          nextTrigger: at(10, 0),
          lastTriggered: at(9, 5),
        },
        "same",
      ],
      [
        "a one-shot alarm switched off by hand stays off",
        { repeatDaily: false, enabled: false, nextTrigger: at(10, 0) },
        "same",
      ],
      [
        "a switched-off daily alarm stays as it is",
        { enabled: false, atMinutes: 630, nextTrigger: tomorrow(10, 30) },
        "same",
      ],
    ];
    const alarms = cases.map(([, changes], i) =>
      standup({ id: `a${i}`, leadMinutes: 0, ...changes }),
    );
    const { scheduler, setTime } = setUp(movedOnAt, alarms);
    setTime(restored);
    expect(scheduler.followClockBack(restored)).toBe(2);
    const after = scheduler.all();
    cases.forEach(([name, , expected], i) => {
      if (expected === "same") expect(after[i], name).toBe(alarms[i]);
      else expect(after[i], name).toMatchObject(expected);
    });
    expect(scheduler.takeChanged().map((a) => a.id)).toEqual(["a0", "a2"]);
    setTime(at(10, 0));
    expect(kinds(scheduler.takeDue())).toEqual(["a2:alarm"]);
    setTime(at(10, 30));
    expect(kinds(scheduler.takeDue())).toEqual(["a0:alarm"]);
  });

  it.each([
    [
      "09:22 scheduled in Tokyo (09:22 there is 01:22 here)",
      562,
      Date.UTC(2027, 0, 12, 0, 22),
      at(9, 22),
    ],
    ["09:22 on its time here", 562, at(9, 22), at(9, 22)],
    [
      "02:30 on a day spring-forward skips it (rings at 03:30)",
      150,
      Date.UTC(2027, 2, 28, 1, 30),
      Date.UTC(2027, 2, 28, 1, 30),
    ],
  ])("restores a daily alarm at %s", (_, atMinutes, stored, expected) => {
    const { scheduler, log } = setUp(at(9, 0));
    scheduler.restore([standup({ atMinutes, nextTrigger: stored, leadMinutes: 0 })]);
    expect(new Date(scheduler.all()[0].nextTrigger).toISOString()).toBe(
      new Date(expected).toISOString(),
    );
    expect(log.messages("info")[0]).toBe(
      stored !== expected
        ? 'Alarm "Standup" follows the local time: next at 09:22'
        : "Restored 1 alarm(s)",
    );
  });
});
