import { describe, expect, it } from "vitest";
import { ALARM_ALERT_URL } from "../../shared/alarms/alarm-announcement";
import { MAX_SLEEP_MS } from "../../shared/reminders/reminder-scheduler";
import { REMINDER_CHIME_URL } from "../../shared/reminders/reminder-announcement";
import {
  alarm,
  eyes,
  memoryStores,
  MIN,
  reminderRig,
  START,
  water,
} from "../testing/reminder-test-kit";

type Rig = ReturnType<typeof reminderRig>;

function restore(
  rig: Rig,
  reminders = [water(START + 1)],
  alarms: ReturnType<typeof alarm>[] = [],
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

/** Timeline lines with times made relative to the first one, in seconds to two places. */
function relative(timeline: readonly string[]): string[] {
  const start = Number(timeline[0]?.split(" ")[0]);
  return timeline.map((line) => {
    const [at, ...rest] = line.split(" ");
    return `${(Number(at) - start).toFixed(2)} ${rest.join(" ")}`;
  });
}

const WATER_TIMELINE = [
  "0.00 play wave",
  "0.80 bubble Time to drink some water!",
  "3.47 play drink",
  "8.80 bubble -",
  "9.00 play idle",
  "9.00 finish",
];

describe("ReminderController delivery", () => {
  it("performs the water reminder: sound and wave, bubble, drink, bubble gone, idle", async () => {
    const rig = reminderRig();
    restore(rig);
    rig.tick();
    expect(rig.controller.isPerforming()).toBe(true);
    await rig.flush();
    expect(rig.sounds.plays).toEqual([{ url: REMINDER_CHIME_URL, volume: 0.5, at: rig.time.now }]);
    rig.run(10);
    expect(relative(rig.timeline)).toEqual(WATER_TIMELINE);
    expect(rig.player.currentName).toBe("idle");
    expect(rig.controller.isPerforming()).toBe(false);
    expect(rig.host.prepared).toEqual(["reminder:water"]);
    expect(rig.log.messages("info")).toEqual(
      expect.arrayContaining(['Showing "Drink water"', '"Drink water" finished']),
    );
  });

  it("with sound off plays nothing and changes nothing else", async () => {
    const timelines = [];
    for (const enabled of [true, false]) {
      const rig = reminderRig();
      rig.sound.setEnabled(enabled);
      restore(rig);
      rig.run(10);
      await rig.flush();
      timelines.push({ timeline: rig.timeline, loads: rig.sounds.loads.length });
    }
    expect(timelines[1].timeline).toEqual(timelines[0].timeline);
    expect(timelines.map((t) => t.loads)).toEqual([1, 0]);
  });

  it("performs two due reminders one after the other, in list order, once the character is back", () => {
    const rig = reminderRig();
    restore(rig, [water(START + 1), eyes(START + 1)]);
    rig.run(9.3);
    expect(rig.shown()).toEqual(['Showing "Drink water"']);
    rig.run(0.3); // the host walks back for 0.5 s after the first one
    expect(rig.shown()).toEqual(['Showing "Drink water"', 'Showing "Eye break"']);
    rig.run(10);
    expect(rig.host.finished).toBe(2);
    expect(rig.controller.isPerforming()).toBe(false);
  });

  it("lets an alarm due during a reminder wait, then perform before the queued reminders", async () => {
    const rig = reminderRig();
    restore(rig, [water(START + 1), eyes(START + 1)], [alarm(START + 3000)]);
    rig.run(9.4);
    // Due at 3 s, queued, but not started over the running performance.
    expect(rig.shown()).toEqual(['Showing "Drink water"']);
    expect(rig.controller.isPerforming()).toBe(false);
    rig.run(0.2); // back after 0.5 s: the alarm is taken and walks in from the edge
    expect(rig.host.prepared).toEqual(["reminder:water", "alarm:alarm-standup"]);
    expect(rig.controller.isPerforming()).toBe(true);
    expect(rig.shown()).toHaveLength(1);
    rig.run(1);
    expect(rig.shown()).toEqual(['Showing "Drink water"', 'Showing "Standup"']);
    expect(rig.controller.getBubbleText()).toBeNull();
    await rig.flush();
    rig.run(11 + 0.6);
    expect(rig.shown()).toEqual([
      'Showing "Drink water"',
      'Showing "Standup"',
      'Showing "Eye break"',
    ]);
    await rig.flush();
    expect(rig.sounds.plays.map((p) => p.url)).toEqual([
      REMINDER_CHIME_URL,
      ALARM_ALERT_URL,
      REMINDER_CHIME_URL,
    ]);
  });

  it("drops an announcement that outlived its expiry with only a debug line", () => {
    const rig = reminderRig();
    restore(rig);
    rig.host.busy = true; // held by the user
    rig.run(1);
    rig.time.advance(5 * MIN);
    const before = rig.log.lines.length;
    rig.host.busy = false;
    rig.run(1);
    expect(rig.shown()).toEqual([]);
    expect(rig.log.lines.slice(before)).toEqual([
      { level: "debug", message: "1 queued event(s) expired" },
    ]);
  });
});

describe("ReminderController cancelling", () => {
  it.each([
    { name: "a running performance", alarms: [], seconds: 2 },
    { name: "an announcement waiting for the walk-in", alarms: [alarm(START + 1)], seconds: 0.5 },
  ])("cancelCurrent ends $name at once and it does not come back", ({ alarms, seconds }) => {
    const rig = reminderRig();
    restore(rig, alarms.length > 0 ? [] : [water(START + 1)], alarms);
    rig.run(seconds);
    expect(rig.controller.isPerforming()).toBe(true);
    const bubbles: Array<string | null> = [];
    rig.controller.subscribeBubble((text) => bubbles.push(text));
    const hadBubble = rig.controller.getBubbleText() !== null;

    rig.controller.cancelCurrent();
    expect(rig.controller.getBubbleText()).toBeNull();
    expect(bubbles).toEqual(hadBubble ? [null] : []);
    expect(rig.host.finished).toBe(1);
    expect(rig.controller.isPerforming()).toBe(false);

    rig.run(20);
    rig.time.advance(40 * MIN);
    rig.run(1);
    expect(rig.host.prepared).toHaveLength(1);
    expect(rig.host.finished).toBe(1);
    expect(rig.shown()).toHaveLength(alarms.length > 0 ? 0 : 1);
  });

  it("does nothing when nothing performs", () => {
    const rig = reminderRig();
    restore(rig, []);
    rig.controller.cancelCurrent();
    expect(rig.host.finished).toBe(0);
  });

  it("hides the bubble on stop and never checks again", () => {
    const rig = reminderRig();
    restore(rig);
    rig.run(2);
    rig.controller.stop();
    expect(rig.controller.getBubbleText()).toBeNull();
    expect(rig.controller.isPerforming()).toBe(false);
    expect(rig.time.activeTimers).toBe(0);
  });
});

describe("ReminderController pausing", () => {
  it("removes queued reminders, keeps ringing alarms and queues no reminders while paused", () => {
    const rig = reminderRig();
    restore(rig, [water(START + 1), eyes(START + 1)], [alarm(START + 1)]);
    rig.host.busy = true;
    rig.run(0.5);
    rig.controller.setPaused(true);
    rig.controller.setPaused(true);
    rig.host.busy = false;
    rig.run(30); // long enough for both reminders after the alarm, had they stayed queued
    expect(rig.shown()).toEqual(['Showing "Standup"']);
    // Eye break (every 20 min) falls due again while paused: not taken.
    rig.time.advance(25 * MIN);
    rig.run(30);
    expect(rig.shown()).toEqual(['Showing "Standup"']);
    expect(rig.log.messages("info").filter((m) => m.startsWith("Reminders"))).toEqual([
      "Reminders paused; alarms still ring",
    ]);
  });

  it("lets a reminder already performing finish", () => {
    const rig = reminderRig();
    restore(rig);
    rig.run(1);
    rig.controller.setPaused(true);
    rig.run(9);
    expect(rig.log.messages("info")).toContain('"Drink water" finished');
  });

  it("on resume moves each reminder on by the pause's length and writes it", () => {
    const rig = reminderRig();
    const stores = restore(rig, [water(START + 10 * MIN)]);
    rig.time.advance(5 * MIN);
    rig.controller.setPaused(true);
    rig.time.advance(20 * MIN);
    rig.controller.setPaused(false);
    expect(rig.log.messages("info")).toContain("Reminders resumed");
    expect(stores.written.reminders.at(-1)?.[0].nextTrigger).toBe(START + 30 * MIN);

    rig.time.advance(5 * MIN - 1); // at 29:59.999
    rig.tick(0);
    expect(rig.shown()).toEqual([]);
    rig.time.advance(1);
    rig.tick(0);
    expect(rig.shown()).toEqual(['Showing "Drink water"']);
  });
});

describe("ReminderController sounds", () => {
  it("performs a reminder with a broken sound silently, logs once, and still rings alarms", async () => {
    const rig = reminderRig();
    const broken = "/sounds/missing.wav";
    rig.sounds.broken.add(broken);
    restore(
      rig,
      [water(START + 1, { sound: broken, intervalMinutes: 1 })],
      [alarm(START + 30 * 1000)],
    );
    rig.run(10);
    await rig.flush();
    rig.run(50); // the alarm at 30 s, then the reminder's second round at 60 s
    await rig.flush();
    rig.run(10);
    expect(rig.shown()).toEqual([
      'Showing "Drink water"',
      'Showing "Standup"',
      'Showing "Drink water"',
    ]);
    expect(rig.timeline.filter((l) => l.endsWith("bubble Time to drink some water!"))).toHaveLength(
      2,
    );
    expect(rig.soundLog.messages("warn")).toEqual([
      `Could not play "${broken}"; sounds for it are disabled`,
    ]);
    expect(rig.sounds.loads).toEqual([broken, ALARM_ALERT_URL]);
    expect(rig.sounds.plays.map((p) => p.url)).toEqual([ALARM_ALERT_URL]);
  });
});

describe("ReminderController check timer", () => {
  it.each([
    { name: "nothing scheduled", reminders: [], alarms: [], paused: false, wait: MAX_SLEEP_MS },
    {
      name: "a reminder in 2 h",
      reminders: [water(START + 120 * MIN)],
      alarms: [],
      paused: false,
      wait: MAX_SLEEP_MS,
    },
    {
      name: "a reminder in 12 s",
      reminders: [water(START + 12_000)],
      alarms: [],
      paused: false,
      wait: 12_000,
    },
    {
      name: "an alarm in 7 s",
      reminders: [water(START + 12_000)],
      alarms: [alarm(START + 7000)],
      paused: false,
      wait: 7000,
    },
    {
      name: "paused, a reminder in 5 s",
      reminders: [water(START + 5000)],
      alarms: [alarm(START + 20_000)],
      paused: true,
      wait: 20_000,
    },
    {
      name: "paused, nothing else",
      reminders: [water(START + 5000)],
      alarms: [],
      paused: true,
      wait: MAX_SLEEP_MS,
    },
  ])("waits $wait ms with $name", ({ reminders, alarms, paused, wait }) => {
    const rig = reminderRig();
    rig.controller.setPaused(paused);
    restore(rig, reminders, alarms);
    expect(rig.time.waits.at(-1)).toBe(wait);
    expect(rig.time.activeTimers).toBe(1);
  });

  it("re-arms after every check and never waits longer than 30 s", () => {
    const rig = reminderRig();
    restore(rig, [water(START + 3 * MIN, { intervalMinutes: 45 })]);
    rig.time.advance(60 * MIN);
    expect(rig.time.waits.length).toBeGreaterThan(100);
    expect(Math.max(...rig.time.waits)).toBe(MAX_SLEEP_MS);
    expect(rig.time.activeTimers).toBe(1);
  });

  it("after a suspend delivers each overdue reminder once and counts on from the check", () => {
    const rig = reminderRig();
    const stores = restore(rig, [water(START + 10 * MIN), eyes(START + 12 * MIN)]);
    rig.time.suspend(3 * 60 * MIN);
    rig.time.advance(MAX_SLEEP_MS);
    const checkedAt = START + 3 * 60 * MIN + MAX_SLEEP_MS;
    expect(
      stores.written.reminders.at(-1)?.map((r) => [r.id, r.lastTriggered, r.nextTrigger]),
    ).toEqual([
      ["water", checkedAt, checkedAt + 45 * MIN],
      ["eyes", checkedAt, checkedAt + 20 * MIN],
    ]);
    rig.run(30);
    expect(rig.shown()).toEqual(['Showing "Drink water"', 'Showing "Eye break"']);
  });
});

describe("ReminderController writes", () => {
  it.each([
    {
      failing: "reminders" as const,
      warning: "Could not persist restored reminder schedule",
      reminders: [water(START - MIN)], // overdue at start: restored to a full interval
      alarms: [],
      performed: 0,
    },
    {
      failing: "reminders" as const,
      warning: "Could not persist reminder schedule",
      reminders: [water(START + 1)],
      alarms: [],
      performed: 1,
    },
    {
      failing: "alarms" as const,
      warning: "Could not persist alarm schedule",
      reminders: [],
      alarms: [alarm(START + 1)],
      performed: 1,
    },
  ])(
    "logs '$warning' at warn and goes on in memory",
    async ({ failing, warning, reminders, alarms, performed }) => {
      const rig = reminderRig();
      const stores = memoryStores();
      // The restore write fails only in the first case; the others fail from the first check on.
      if (warning.includes("restored")) stores.failing[failing] = true;
      rig.controller.restore({
        reminders: stores.reminders,
        alarms: stores.alarms,
        reminderList: reminders,
        alarmList: alarms,
      });
      stores.failing[failing] = true;
      rig.run(12);
      await rig.flush();
      expect(rig.log.messages("warn")).toEqual([warning]);
      // Whatever fell due was performed once and is not due again.
      rig.run(30);
      expect(rig.shown()).toHaveLength(performed);
    },
  );

  it("writes the alarm list when a late one-shot is switched off without ringing", async () => {
    const rig = reminderRig();
    const late = alarm(START - 10 * MIN);
    const stores = restore(rig, [], [late]);
    rig.tick();
    await rig.flush();
    expect(rig.shown()).toEqual([]);
    expect(stores.written.alarms).toEqual([
      [{ ...late, enabled: false, lastTriggered: expect.any(Number) }],
    ]);
  });
});
