import { describe, expect, it } from "vitest";
import type { Announcement } from "../../shared/announcement";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { Priority, type PlayOptions } from "../engine/animation-player";
import { ReminderPerformance } from "./reminder-performance";

const announcement = (changes: Partial<Announcement> = {}): Announcement => ({
  key: "reminder:water",
  title: "Drink water",
  message: "Time to drink some water!",
  animation: "wave",
  followUpAnimation: "drink",
  bubbleSeconds: 8,
  avatarId: null,
  entrance: "in-place",
  expiresAt: Number.MAX_SAFE_INTEGER,
  priority: 30,
  ...changes,
});

function perform(changes: Partial<Announcement> = {}) {
  const log = recordingLogger();
  const events: string[] = [];
  const plays: Array<{ name: string; options?: PlayOptions }> = [];
  let elapsed = 0;
  const stamp = () => (Math.round(elapsed * 100) / 100).toFixed(2);
  const performance = new ReminderPerformance(
    announcement(changes),
    {
      play: (name, options) => {
        plays.push({ name, options });
        events.push(`${stamp()} play ${name}`);
        return true;
      },
    },
    {
      show: (text) => events.push(`${stamp()} show ${text}`),
      hide: () => events.push(`${stamp()} hide`),
    },
    log,
  );
  const tick = (dt: number) => {
    elapsed += dt;
    performance.update(dt);
  };
  return { performance, log, events, plays, tick };
}

describe("ReminderPerformance", () => {
  it.each([
    {
      name: "with a follow-up, the bubble stays bubbleSeconds in all",
      changes: {},
      expected: [
        "0.00 play wave",
        "0.80 show Time to drink some water!",
        "3.47 play drink",
        "8.80 hide",
        "9.00 play idle",
      ],
    },
    {
      name: "without a follow-up, the bubble shows from 0.8 s to 0.8 s + bubbleSeconds",
      changes: { followUpAnimation: undefined, bubbleSeconds: 5, message: "Stand up." },
      expected: ["0.00 play wave", "0.80 show Stand up.", "5.80 hide", "6.00 play idle"],
    },
  ])("$name", ({ changes, expected }) => {
    const { performance, events, tick } = perform(changes);
    for (let i = 0; i < 60 * 12 && !performance.isDone; i++) tick(1 / 60);
    expect(events).toEqual(expected);
    expect(performance.stage).toBe("done");
  });

  it("plays its animations at CRITICAL with restart and returns to idle at AMBIENT with force", () => {
    const { performance, plays, log, tick } = perform();
    for (let i = 0; i < 60 * 10; i++) tick(1 / 60);
    expect(performance.isDone).toBe(true);
    expect(plays).toEqual([
      { name: "wave", options: { priority: Priority.CRITICAL, restart: true } },
      { name: "drink", options: { priority: Priority.CRITICAL, restart: true } },
      { name: "idle", options: { priority: Priority.AMBIENT, force: true } },
    ]);
    expect(log.messages("info")).toEqual(['Showing "Drink water"', '"Drink water" finished']);
    expect(log.messages("debug")).toEqual([
      "reminder greeting -> speaking",
      "reminder speaking -> following-up",
      "reminder following-up -> closing",
      "reminder closing -> done",
    ]);
  });

  it("makes one stage change per update however long the tick", () => {
    const { performance, tick } = perform();
    const stages: string[] = [];
    for (let i = 0; i < 5; i++) {
      tick(60);
      stages.push(performance.stage);
    }
    expect(stages).toEqual(["speaking", "following-up", "closing", "done", "done"]);
  });

  it.each([
    ["greeting", 0.5, []],
    ["speaking", 2, ["0.80 show Time to drink some water!"]],
    ["following-up", 5, ["0.80 show Time to drink some water!", "3.47 play drink"]],
  ])("cancelled while %s: bubble hidden, nothing more played", (stage, at, before) => {
    const { performance, events, log, tick } = perform();
    for (let i = 0; i < Math.round(at * 60); i++) tick(1 / 60);
    expect(performance.stage).toBe(stage);
    performance.cancel();
    performance.cancel();
    for (let i = 0; i < 60 * 10; i++) tick(1 / 60);
    expect(events).toEqual(["0.00 play wave", ...before, `${at.toFixed(2)} hide`]);
    expect(performance.stage).toBe("done");
    expect(log.messages("info")).toEqual([
      'Showing "Drink water"',
      '"Drink water" dismissed early',
    ]);
  });
});
