import { describe, expect, it } from "vitest";
import { builtInReminders, newReminder } from "./reminder";
import { reminderAnnouncement } from "./reminder-announcement";

const NOW = Date.UTC(2027, 0, 11, 9, 0);

describe("reminderAnnouncement", () => {
  it("announces the water reminder in place with the chime, its follow-up and a five-minute expiry", () => {
    const water = builtInReminders(NOW)[0];
    expect(reminderAnnouncement(water, NOW)).toEqual({
      key: "reminder:water",
      title: "Drink water",
      message: "Time to drink some water!",
      animation: "wave",
      followUpAnimation: "drink",
      bubbleSeconds: 8,
      sound: "/sounds/chime.wav",
      avatarId: null,
      entrance: "in-place",
      expiresAt: NOW + 300_000,
      priority: 30,
    });
  });

  it("carries a reminder's own sound and avatar, and no follow-up when it has none", () => {
    const custom = {
      ...newReminder(NOW, () => 0),
      sound: "/sounds/bell.wav",
      avatarId: "user:Mia",
      bubbleSeconds: 12,
    };
    const announcement = reminderAnnouncement(custom, NOW + 20_000);
    expect(announcement).toMatchObject({
      key: `reminder:${custom.id}`,
      sound: "/sounds/bell.wav",
      avatarId: "user:Mia",
      bubbleSeconds: 12,
      expiresAt: NOW + 320_000,
    });
    expect("followUpAnimation" in announcement).toBe(false);
  });

  it("gives reminders due at one check the same expiry", () => {
    const [water, eyes] = builtInReminders(NOW);
    const expiries = [water, eyes].map((r) => reminderAnnouncement(r, NOW).expiresAt);
    expect(expiries).toEqual([NOW + 300_000, NOW + 300_000]);
  });
});
