import { describe, expect, it } from "vitest";
import { builtInReminders, type Reminder } from "../../shared/reminders/reminder";
import { recordingLogger } from "../../shared/testing/recording-logger";
import {
  FakeTime,
  memoryStores,
  MIN,
  reminderRig,
  START,
  water,
} from "../testing/reminder-test-kit";
import { AwayPoll, AwayWatch, type AwayChange } from "./natural-breaks";

const SEC = 1000;

describe("AwayWatch", () => {
  it.each<[string, Array<[number, number | null]>, Array<AwayChange | null>]>([
    [
      "starts at the last input once a minute has passed, ends at the next input",
      [
        [START, 30],
        [START + 40 * SEC, 70],
        [START + 5 * MIN, 300],
        [START + 7 * MIN, 2],
      ],
      [
        null,
        { kind: "left", since: START - 30 * SEC },
        null,
        { kind: "back", at: START + 7 * MIN - 2 * SEC, awayMs: 7.5 * MIN - 2 * SEC },
      ],
    ],
    [
      "ends with no time away when the source stops telling",
      [
        [START, 90],
        [START + MIN, null],
      ],
      [
        { kind: "left", since: START - 90 * SEC },
        { kind: "back", at: START + MIN, awayMs: 0 },
      ],
    ],
    ["ignores readings that are no time", [[START, Number.NaN]], [null]],
  ])("%s", (_, readings, expected) => {
    const watch = new AwayWatch();
    expect(readings.map(([now, idle]) => watch.observe(idle, now))).toEqual(expected);
  });
});

const builtIn = (id: string, changes: Partial<Reminder> = {}): Reminder => ({
  ...builtInReminders(START).find((r) => r.id === id)!,
  ...changes,
});

/** Water (never counts) due 3 minutes in; eye break (1 min) and stand up (5 min) due later. */
function awayRig(reminders = [water(START + 3 * MIN), builtIn("eyes"), builtIn("stand")]) {
  const rig = reminderRig();
  const stores = memoryStores();
  rig.controller.restore({
    reminders: stores.reminders,
    alarms: stores.alarms,
    reminderList: reminders,
    alarmList: [],
  });
  const outcomes: string[] = [];
  rig.controller.subscribeOutcome((o) => outcomes.push(`${o.key} ${o.outcome} ${o.at - START}`));
  const next = (id: string) =>
    stores.written.reminders
      .flat()
      .reverse()
      .find((r) => r.id === id);
  const tickFor = (ms: number) => {
    for (let t = 0; t < ms; t += 1000) rig.tick(1);
  };
  return { ...rig, outcomes, next, tickFor };
}

describe("natural breaks in reminder delivery", () => {
  it.each([
    { awayMin: 0.5, natural: [] },
    { awayMin: 2, natural: ["eyes"] },
    { awayMin: 6, natural: ["eyes", "stand"] },
  ])(
    "after $awayMin min away: $natural count as done, water waits and comes on return",
    async ({ awayMin, natural }) => {
      const rig = awayRig();
      rig.tickFor(MIN);
      rig.controller.userLeft(START + MIN);
      // Water falls due while the user is away and waits.
      rig.tickFor(2 * MIN + awayMin * MIN);
      expect(rig.shown()).toEqual([]);
      expect(rig.controller.isPerforming()).toBe(false);

      const back = START + MIN + awayMin * MIN;
      rig.controller.userReturned(back, awayMin * MIN);
      expect(rig.outcomes).toEqual(natural.map((id) => `reminder:${id} natural ${back - START}`));
      // Each break taken counts its interval from the return; the others keep their times.
      const interval = { eyes: 20 * MIN, stand: 60 * MIN };
      for (const id of ["eyes", "stand"] as const) {
        const expected = natural.includes(id) ? back + interval[id] : START + interval[id];
        expect(rig.controller.upcoming(5).find((u) => u.id === id)?.at).toBe(expected);
      }
      rig.tick();
      expect(rig.shown()).toEqual(['Showing "Drink water"']);
      rig.run(10);
      expect(rig.outcomes.at(-1)).toMatch(/^reminder:water delivered/);
      await rig.flush();
      if (natural.includes("stand")) expect(rig.next("stand")?.nextTrigger).toBe(back + 60 * MIN);
    },
  );

  it("sends a reminder queued but not begun when the user left back to wait for the return", () => {
    const rig = awayRig([water(START + MIN)]);
    rig.host.busy = true;
    rig.tickFor(MIN + 30 * SEC);
    rig.controller.userLeft(START + MIN);
    rig.host.busy = false;
    rig.tickFor(10 * MIN);
    expect(rig.shown()).toEqual([]);
    rig.controller.userReturned(START + 11 * MIN, 10 * MIN);
    rig.tick();
    expect(rig.shown()).toEqual(['Showing "Drink water"']);
    expect(rig.outcomes).toEqual([]);
  });

  it("counts nothing while reminders are paused", () => {
    const rig = awayRig();
    rig.controller.setPaused(true);
    rig.controller.userLeft(START);
    rig.tickFor(10 * MIN);
    rig.controller.userReturned(START + 10 * MIN, 10 * MIN);
    expect(rig.outcomes).toEqual([]);
  });
});

describe("AwayPoll", () => {
  it("reports leaving and coming back from the input idle time it reads", async () => {
    const time = new FakeTime(START);
    let lastInput = START;
    const changes: AwayChange[] = [];
    const poll = new AwayPoll({
      read: async () => (time.now - lastInput) / 1000,
      timer: time,
      now: () => time.now,
      log: recordingLogger(),
      onChange: (change) => changes.push(change),
    });
    poll.start();
    const pass = async (ms: number) => {
      for (let t = 0; t < ms; t += SEC) {
        time.advance(SEC);
        await new Promise<void>((resolve) => setImmediate(resolve));
      }
    };
    await pass(3 * MIN);
    lastInput = time.now; // a key pressed
    await pass(10 * SEC);
    poll.stop();
    expect(changes).toEqual([
      { kind: "left", since: START },
      { kind: "back", at: START + 3 * MIN, awayMs: 3 * MIN },
    ]);
    // While present it reads no sooner than the user could be away.
    expect(time.waits.slice(0, 2)).toEqual([0, 60 * SEC]);
  });
});
