// What a due reminder hands to the presentation queue.
import type { Announcement } from "../announcement";
import { PresentationPriority } from "../presentation-queue";
import type { Reminder } from "./reminder";

/** Played for a reminder without a sound of its own. */
export const REMINDER_CHIME_URL = "/sounds/chime.wav";
/** An undelivered reminder is stale after this long. */
export const REMINDER_EXPIRY_MS = 300_000;

/** Built at the check time `now`; reminders due at one check share it. */
export function reminderAnnouncement(reminder: Reminder, now: number): Announcement {
  return {
    key: `reminder:${reminder.id}`,
    title: reminder.title,
    message: reminder.message,
    animation: reminder.animation,
    ...(reminder.followUpAnimation !== undefined && {
      followUpAnimation: reminder.followUpAnimation,
    }),
    bubbleSeconds: reminder.bubbleSeconds,
    sound: reminder.sound ?? REMINDER_CHIME_URL,
    avatarId: reminder.avatarId ?? null,
    entrance: "in-place",
    expiresAt: now + REMINDER_EXPIRY_MS,
    priority: PresentationPriority.REMINDER,
  };
}
