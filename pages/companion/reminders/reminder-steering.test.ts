import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AlarmRepository } from "../../shared/db/alarm-repository";
import { ReminderRepository } from "../../shared/db/reminder-repository";
import type { Bridge } from "../../shared/bridge";
import {
  DEFAULT_SETTINGS,
  mergePatch,
  normalizeSettings,
  type Settings,
  type SettingsPatch,
} from "../../shared/settings/settings-model";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import {
  alarm,
  eyes,
  memoryStores,
  MIN,
  recordQueued,
  reminderRig,
  START,
  water,
} from "../testing/reminder-test-kit";
import type { OutcomeRecord } from "./reminder-controller";
import { ReminderSteering, type ControlRequest } from "./reminder-steering";

/** Local wall-clock time in Berlin (the tests' zone); January 2025, the 6th is a Monday. */
const local = (d: number, h: number, mi = 0, s = 0) => new Date(2025, 0, d, h, mi, s).getTime();

/**
 * A reminder rig steered as the companion page steers it: settings saved through the
 * steering come straight back to it, as the settings store applies them at once.
 */
function steeredRig(start = START, initial: Settings | SettingsPatch = {}) {
  const rig = reminderRig(start);
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const saved: SettingsPatch[] = [];
  let settings = normalizeSettings(mergePatch(DEFAULT_SETTINGS, initial));
  const bridge = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      return null;
    },
  } as unknown as Pick<Bridge, "invoke">;
  const steering: ReminderSteering = new ReminderSteering({
    reminders: rig.controller,
    bridge,
    now: () => rig.time.now,
    log: rig.log,
    save: (patch) => {
      saved.push(patch);
      settings = normalizeSettings(mergePatch(settings, patch));
      steering.applySettings(settings);
    },
  });
  steering.applySettings(settings);
  steering.markReady();
  const outcomes: string[] = [];
  rig.controller.subscribeOutcome((o: OutcomeRecord) => outcomes.push(`${o.key} ${o.outcome}`));
  return {
    ...rig,
    steering,
    calls,
    saved,
    outcomes,
    settings: () => settings,
    ask: (action: string, more: Partial<ControlRequest> = {}) =>
      steering.answer({ requestId: 1, action, ...more }),
    trayCalls: () => calls.filter((c) => c.cmd === "set_tray_pause").map((c) => c.args),
  };
}

type SteeredRig = ReturnType<typeof steeredRig>;

function restore(
  rig: SteeredRig,
  reminders = [water(START + 1)],
  alarms = [] as ReturnType<typeof alarm>[],
) {
  const stores = memoryStores();
  rig.controller.restore({
    reminders: stores.reminders,
    alarms: stores.alarms,
    reminderList: reminders,
    alarmList: alarms,
  });
  return stores;
}

describe("snooze and done", () => {
  it.each([5, 30] as const)(
    "snoozes the reminder showing for %i minutes, then it comes back and is done",
    (snoozeMinutes) => {
      const rig = steeredRig(START, { reminders: { snoozeMinutes } });
      const stores = restore(rig);
      rig.run(2);
      expect(rig.controller.getBubbleText()).toBe("Time to drink some water!");
      const snoozedAt = rig.time.now;

      expect(rig.ask("snooze")).toBe(`Snoozed "Drink water" for ${snoozeMinutes} minutes.`);
      expect(rig.controller.getBubbleText()).toBeNull();
      expect(rig.host.finished).toBe(1);
      expect(stores.written.reminders.at(-1)?.[0].nextTrigger).toBe(
        snoozedAt + snoozeMinutes * MIN,
      );

      rig.time.advance(snoozeMinutes * MIN - 2000);
      rig.run(1);
      expect(rig.shown()).toEqual(['Showing "Drink water"']);
      rig.run(2); // the check at the snooze's end, then the character is free again
      expect(rig.shown()).toEqual(['Showing "Drink water"', 'Showing "Drink water"']);
      const backAt = stores.written.reminders.at(-1)![0].lastTriggered!;
      expect(backAt).toBeGreaterThanOrEqual(snoozedAt + snoozeMinutes * MIN);

      expect(rig.ask("done")).toBe('Marked "Drink water" done.');
      expect(rig.controller.isPerforming()).toBe(false);
      expect(rig.outcomes).toEqual(["reminder:water snoozed", "reminder:water done"]);
      // Its interval counts from the delivery after the snooze.
      expect(rig.controller.upcoming(1)[0]).toMatchObject({ id: "water", at: backAt + 45 * MIN });
    },
  );

  it("snoozes an alarm in memory and brings it back, but not its warning", () => {
    const rig = steeredRig();
    restore(rig, [], [alarm(START + 5 * MIN + 1, { leadMinutes: 5 })]);
    rig.run(2); // the warning walks in
    expect(rig.controller.currentAnnouncement()?.key).toBe("alarm:alarm-standup:lead");
    expect(rig.ask("snooze")).toBe("Nothing to snooze: no reminder or alarm is showing.");
    rig.run(10);
    rig.time.advance(5 * MIN - 12_000);
    rig.run(2);
    expect(rig.ask("snooze")).toBe('Snoozed "Standup" for 10 minutes.');
    expect(rig.controller.upcoming(1)[0]).toMatchObject({ kind: "alarm", title: "Standup" });
    rig.time.advance(10 * MIN);
    rig.run(3);
    expect(rig.shown()).toEqual([
      'Showing "Standup (in 5 min)"',
      'Showing "Standup"',
      'Showing "Standup"',
    ]);
    expect(rig.outcomes).toEqual([
      "alarm:alarm-standup:lead delivered",
      "alarm:alarm-standup snoozed",
    ]);
  });

  it.each([
    { how: "runs its course", end: (r: SteeredRig) => r.run(10), outcome: "delivered" },
    {
      how: "is skipped",
      end: (r: SteeredRig) => r.controller.endCurrent("skipped"),
      outcome: "skipped",
    },
    {
      how: "is dragged away",
      end: (r: SteeredRig) => r.controller.cancelCurrent(),
      outcome: "dismissed",
    },
  ])("keeps the outcome of a reminder that $how", ({ end, outcome }) => {
    const rig = steeredRig();
    restore(rig);
    rig.run(2);
    end(rig);
    expect(rig.outcomes).toEqual([`reminder:water ${outcome}`]);
  });

  it("says so when nothing shows, and changes no schedule", () => {
    const rig = steeredRig();
    const stores = restore(rig, [water(START + 10 * MIN)]);
    const written = stores.written.reminders.length;
    expect(rig.ask("snooze")).toBe("Nothing to snooze: no reminder or alarm is showing.");
    expect(rig.ask("done")).toBe("Nothing to mark done: no reminder or alarm is showing.");
    expect(stores.written.reminders).toHaveLength(written);
    expect(rig.outcomes).toEqual([]);
  });
});

describe("the bubble's buttons", () => {
  const labels = (rig: SteeredRig) => rig.controller.getBubbleActions().map((a) => a.label);

  it("show under a reminder's text; Snooze brings it back, Done then ends it", () => {
    const rig = steeredRig(START, { reminders: { snoozeMinutes: 15 } });
    restore(rig);
    expect(labels(rig)).toEqual([]);
    rig.run(2);
    expect(labels(rig)).toEqual(["Done", "Snooze", "Skip"]);
    const pressedAt = rig.time.now;
    rig.steering.bubbleAction("snooze");
    expect(rig.controller.getBubbleText()).toBeNull();
    expect(labels(rig)).toEqual([]);
    expect(rig.controller.upcoming(1)[0]).toMatchObject({ id: "water", at: pressedAt + 15 * MIN });
    rig.time.advance(15 * MIN);
    rig.run(3);
    expect(labels(rig)).toEqual(["Done", "Snooze", "Skip"]);
    rig.steering.bubbleAction("done");
    expect(rig.controller.isPerforming()).toBe(false);
    expect(rig.outcomes).toEqual(["reminder:water snoozed", "reminder:water done"]);
  });

  it.each([
    { what: "a reminder", press: "skip", outcome: "reminder:water skipped" },
    { what: "a reminder left alone", press: null, outcome: "reminder:water delivered" },
  ] as const)("end $what as a break ($outcome)", ({ press, outcome }) => {
    const rig = steeredRig();
    restore(rig);
    rig.run(2);
    if (press) rig.steering.bubbleAction(press);
    else rig.run(10);
    expect(rig.outcomes).toEqual([outcome]);
    expect(labels(rig)).toEqual([]);
  });

  it("offer Done and Snooze for an alarm, nothing for its early warning", () => {
    const rig = steeredRig();
    restore(rig, [], [alarm(START + 5 * MIN + 1, { leadMinutes: 5 })]);
    rig.run(2);
    expect(rig.controller.getBubbleText()).not.toBeNull();
    expect(labels(rig)).toEqual([]);
    rig.run(10);
    rig.time.advance(5 * MIN - 12_000);
    rig.run(2);
    expect(labels(rig)).toEqual(["Done", "Snooze"]);
    rig.steering.bubbleAction("done");
    expect(rig.outcomes).toEqual([
      "alarm:alarm-standup:lead delivered",
      "alarm:alarm-standup done",
    ]);
  });
});

describe("timed pauses", () => {
  let db: TestDatabase;
  beforeEach(() => {
    db = openTestDatabase();
  });
  afterEach(() => db.close());

  /** A page started at `now` on the database and the settings it holds, as the companion starts. */
  async function startPage(now: number, settings: Settings | SettingsPatch = {}) {
    const rig = steeredRig(now, settings);
    const reminders = await ReminderRepository.open(db.source, recordingLogger());
    const alarms = await AlarmRepository.open(db.source);
    rig.controller.restore({
      reminders,
      alarms,
      reminderList: await reminders.loadOrSeed(now),
      alarmList: await alarms.loadAll(),
    });
    await rig.flush();
    return rig;
  }

  const nextTrigger = () =>
    (
      db.raw.prepare("SELECT next_trigger FROM reminders WHERE id = 'water'").get() as {
        next_trigger: number;
      }
    ).next_trigger;

  it.each([
    { restartAt: local(7, 1), nextWater: local(7, 4, 10), note: "in the middle" },
    { restartAt: local(7, 5), nextWater: local(7, 5, 45), note: "after it ended" },
  ])("pauses until 04:00 across midnight, restarted $note", async ({ restartAt, nextWater }) => {
    // Monday 22:50; water due 23:10, ten minutes into the pause.
    const repo = await ReminderRepository.open(db.source, recordingLogger());
    await repo.saveAll([water(local(6, 23, 10))]);
    const first = await startPage(local(6, 22, 50));
    first.time.advance(10 * MIN);
    expect(first.ask("pause", { value: "tomorrow" })).toBe("Reminders paused until 04:00.");
    expect(first.trayCalls()).toEqual([{ paused: true, until: "04:00" }]);
    expect(first.settings().reminders).toMatchObject({
      pausedSince: local(6, 23),
      pausedUntil: local(7, 4),
    });
    first.time.advance(60 * MIN);
    first.run(1);
    expect(first.shown()).toEqual([]);
    first.controller.stop();

    const second = await startPage(restartAt, first.settings());
    const ended = restartAt > local(7, 4);
    if (!ended) {
      expect(second.trayCalls()).toEqual([{ paused: true, until: "04:00" }]);
      expect(JSON.parse(second.ask("status", { json: true }))).toEqual({
        paused: true,
        pausedUntil: "2025-01-07T04:00:00+01:00",
        next: [
          { kind: "reminder", id: "water", title: "Drink water", at: "2025-01-07T04:10:00+01:00" },
        ],
      });
      // The pause ends by itself at 04:00; water had ten minutes left.
      second.time.advance(local(7, 4) - restartAt);
      expect(second.settings().reminders).toMatchObject({ pausedSince: null, pausedUntil: null });
      expect(second.trayCalls().at(-1)).toEqual({ paused: false, until: "" });
    } else {
      // Ended while closed: it ended at its time, and water, overdue since, starts afresh.
      expect(second.settings().reminders.pausedSince).toBeNull();
      expect(second.trayCalls().at(-1)).toEqual({ paused: false, until: "" });
    }
    await second.flush();
    expect(nextTrigger()).toBe(nextWater);
    second.time.advance(nextWater - second.time.now - 1000);
    second.run(0.5);
    expect(second.shown()).toEqual([]);
    second.time.advance(1000);
    second.run(1);
    expect(second.shown()).toEqual(['Showing "Drink water"']);
  });

  it("changes the end of a pause in force without moving its start, and resumes", () => {
    const rig = steeredRig(local(6, 10));
    restore(rig, [water(local(6, 10, 20))]);
    rig.steering.trayAction("pause-30m");
    rig.time.advance(10 * MIN);
    rig.steering.trayAction("pause-forever");
    expect(rig.settings().reminders).toMatchObject({
      pausedSince: local(6, 10),
      pausedUntil: "forever",
    });
    expect(rig.ask("status")).toBe(
      "Reminders paused until you resume them. Next: nothing scheduled.",
    );
    rig.time.advance(60 * MIN);
    expect(rig.steering.trayAction("resume-reminders")).toBe(true);
    // 70 minutes paused: water keeps its 20 minutes.
    expect(rig.controller.upcoming(1)[0].at).toBe(local(6, 11, 30));
    expect(rig.trayCalls()).toEqual([
      { paused: true, until: "10:30" },
      { paused: true, until: "" },
      { paused: false, until: "" },
    ]);
    expect(rig.ask("resume")).toBe("Reminders were not paused.");
    expect(rig.steering.trayAction("toggle-ai")).toBe(false);
  });

  it("refuses a pause length outside the set and keeps the schedules", () => {
    const rig = steeredRig();
    restore(rig, [water(START + 10 * MIN)]);
    expect(rig.ask("pause", { value: "2h" })).toBe(
      'Unknown pause length "2h": use 30m, 1h, tomorrow or forever.',
    );
    expect(rig.controller.isPaused()).toBe(false);
    expect(rig.saved).toEqual([]);
    expect(rig.controller.upcoming(1)[0].at).toBe(START + 10 * MIN);
  });
});

describe("working hours", () => {
  it("delivers nothing over the weekend, rings alarms, and starts afresh on Monday without a burst", () => {
    // Friday 17:30; the default working hours are Monday to Friday, 09:00 to 18:00.
    const rig = steeredRig(local(10, 17, 30), { reminders: { workingHoursOnly: true } });
    const queued = recordQueued(rig);
    const days: number[] = [];
    const enqueue = rig.controller.enqueueAnnouncement.bind(rig.controller);
    rig.controller.enqueueAnnouncement = (a) => {
      days.push(new Date(rig.time.now).getDate());
      enqueue(a);
    };
    restore(
      rig,
      [water(local(10, 17, 45)), eyes(local(10, 17, 40))],
      [alarm(local(11, 10), { atMinutes: 600 })],
    );
    rig.time.advance(local(13, 9, 30) - rig.time.now);
    expect(queued).toEqual([
      "17:40:00 reminder:eyes",
      "17:45:00 reminder:water",
      "10:00:00 alarm:alarm-standup",
      "09:20:00 reminder:eyes",
    ]);
    expect(days).toEqual([10, 10, 11, 13]);
    expect(rig.log.messages("info").filter((m) => /working hours/i.test(m))).toEqual([
      "Outside working hours; reminders wait",
      "Working hours began; each reminder starts a fresh interval",
    ]);
    expect(rig.controller.upcoming(3).map((u) => [u.id, u.at])).toEqual([
      ["eyes", local(13, 9, 40)],
      ["water", local(13, 9, 45)],
    ]);
  });

  it("names what comes next as working hours allow, with alarms at their own times", () => {
    const rig = steeredRig(local(10, 17, 50), { reminders: { workingHoursOnly: true } });
    restore(
      rig,
      [water(local(10, 17, 55)), eyes(local(10, 18, 5))],
      [alarm(local(11, 10), { atMinutes: 600 })],
    );
    expect(rig.ask("status")).toBe(
      "Reminders on. Next: Drink water at 17:55, Standup (alarm) at 10:00, Eye break at Mon 13 Jan 09:20.",
    );
  });
});
