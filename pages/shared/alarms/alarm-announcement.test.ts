import { describe, expect, it } from "vitest";
import type { Alarm } from "./alarm";
import {
  alarmMomentAnnouncement,
  alarmRingAnnouncement,
  alarmWarningAnnouncement,
} from "./alarm-announcement";

const RING_AT = Date.UTC(2027, 0, 11, 8, 30);

function alarm(changes: Partial<Alarm> = {}): Alarm {
  return {
    id: "alarm-standup",
    label: "Standup",
    message: "",
    enabled: true,
    atMinutes: 570,
    repeatDaily: true,
    leadMinutes: 5,
    avatarId: null,
    nextTrigger: RING_AT,
    leadDone: false,
    lastTriggered: null,
    animation: null,
    ...changes,
  };
}

describe("alarm announcements", () => {
  it("announces Standup's warning and the alarm itself from the edge with the alert", () => {
    const now = RING_AT + 20_000;
    expect(alarmMomentAnnouncement({ alarm: alarm(), kind: "lead" }, now)).toEqual({
      key: "alarm:alarm-standup:lead",
      title: "Standup (in 5 min)",
      message: "Standup in 5 minutes.",
      animation: "wave",
      bubbleSeconds: 8,
      sound: "/sounds/alert.wav",
      avatarId: null,
      entrance: "from-edge",
      expiresAt: RING_AT,
      priority: 40,
    });
    expect(alarmMomentAnnouncement({ alarm: alarm(), kind: "alarm" }, now)).toEqual({
      key: "alarm:alarm-standup",
      title: "Standup",
      message: "Standup — it's time.",
      animation: "surprised",
      bubbleSeconds: 10,
      sound: "/sounds/alert.wav",
      avatarId: null,
      entrance: "from-edge",
      expiresAt: now + 300_000,
      priority: 40,
    });
  });

  it.each([
    [1, "Standup (in 1 min)", "Standup in 1 minute."],
    [0, "Standup (in 1 min)", "Standup in 1 minute."],
    [2, "Standup (in 2 min)", "Standup in 2 minutes."],
    [30, "Standup (in 30 min)", "Standup in 30 minutes."],
  ])("words a warning of %d minutes", (leadMinutes, title, message) => {
    expect(alarmWarningAnnouncement(alarm({ leadMinutes }))).toMatchObject({ title, message });
  });

  it.each<[string, Partial<Alarm>, Partial<ReturnType<typeof alarmRingAnnouncement>>]>([
    [
      "a blank label is spoken as Alarm",
      { label: "  " },
      { title: "Alarm", message: "Alarm — it's time." },
    ],
    [
      "the label is trimmed",
      { label: " Standup " },
      { title: "Standup", message: "Standup — it's time." },
    ],
    ["its own message, trimmed", { message: " Bring notes " }, { message: "Bring notes" }],
    ["a blank message falls back", { message: "   " }, { message: "Standup — it's time." }],
    ["its own animation, trimmed", { animation: " dance " }, { animation: "dance" }],
    ["a blank animation is surprised", { animation: " " }, { animation: "surprised" }],
    ["its avatar", { avatarId: "user:Mia" }, { avatarId: "user:Mia" }],
  ])("the alarm takes %s", (_, changes, expected) => {
    expect(alarmRingAnnouncement(alarm(changes), RING_AT)).toMatchObject(expected);
  });

  it("speaks a blank label as Alarm in the warning too", () => {
    expect(alarmWarningAnnouncement(alarm({ label: "", avatarId: "ombrin" }))).toMatchObject({
      title: "Alarm (in 5 min)",
      message: "Alarm in 5 minutes.",
      avatarId: "ombrin",
    });
  });
});
