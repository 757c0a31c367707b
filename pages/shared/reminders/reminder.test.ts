import { describe, expect, it } from "vitest";
import { builtInReminders, MINUTE_MS, newReminder, resetSchedule } from "./reminder";

const NOW = Date.UTC(2025, 0, 6, 9, 0);

describe("reminder defaults", () => {
  it("gives the built-ins fresh, independent records on every call", () => {
    const a = builtInReminders(NOW);
    const b = builtInReminders(NOW + MINUTE_MS);
    expect(a.map((r) => r.id)).toEqual(["water", "eyes", "stand", "stretch"]);
    expect(a.every((r) => r.kind === r.id && r.bubbleSeconds === 8 && r.avatarId === null)).toBe(
      true,
    );
    expect(a[0]).toMatchObject({ animation: "wave", followUpAnimation: "drink" });
    expect(a.map((r) => r.naturalBreakMinutes)).toEqual([0, 1, 5, 5]);
    expect(a.slice(1).some((r) => "followUpAnimation" in r || "sound" in r)).toBe(false);
    expect(b[0].nextTrigger - a[0].nextTrigger).toBe(MINUTE_MS);
    a[0].title = "Changed";
    expect(builtInReminders(NOW)[0].title).toBe("Drink water");
  });

  it("makes a new custom reminder due 30 minutes later with a time-and-random id", () => {
    const made = newReminder(NOW, () => 0.5);
    expect(made).toEqual({
      id: `custom-${NOW.toString(36)}-${(500_000).toString(36)}`,
      kind: "custom",
      title: "New reminder",
      message: "Time for a break.",
      enabled: true,
      intervalMinutes: 30,
      animation: "wave",
      avatarId: null,
      bubbleSeconds: 8,
      lastTriggered: null,
      nextTrigger: NOW + 30 * MINUTE_MS,
      naturalBreakMinutes: 0,
    });
    expect(newReminder(NOW, () => 0.9999999).id.endsWith("-" + (999_999).toString(36))).toBe(true);
  });

  it("resets to a whole-millisecond time a full interval from now", () => {
    const fired = {
      ...newReminder(NOW, () => 0),
      intervalMinutes: 0.1 * 3,
      lastTriggered: NOW - 5,
    };
    const reset = resetSchedule(fired, NOW);
    expect(reset.lastTriggered).toBeNull();
    expect(reset.nextTrigger).toBe(NOW + 18_000);
    expect(fired.lastTriggered).toBe(NOW - 5);
  });
});
