// How the reminder editor's controls change a working copy.
import { MINUTE_MS, type Reminder } from "../../shared/reminders/reminder";
import type { NumberRange } from "../number-field";
import { messageProblem, nameProblem, problems, type Problems } from "./working-copy";

export const INTERVAL_RANGE: NumberRange = { min: 5, max: 180, step: 5 };

/** Only the enabled flag: the schedule is the companion's to move. */
export const setReminderEnabled = (r: Reminder, enabled: boolean): Reminder => ({ ...r, enabled });

/** A new interval counts from the moment of the change. */
export const setReminderInterval = (r: Reminder, minutes: number, now: number): Reminder => ({
  ...r,
  intervalMinutes: minutes,
  nextTrigger: now + Math.round(minutes * MINUTE_MS),
});

/** "Default" (the empty value) plays "wave". */
export const setReminderPose = (r: Reminder, value: string): Reminder => ({
  ...r,
  animation: value || "wave",
});

export const setReminderAvatar = (r: Reminder, avatarId: string | null): Reminder => ({
  ...r,
  avatarId,
});

export function reminderProblems(r: Reminder): Problems {
  if (r.kind !== "custom") return {};
  return problems({
    title: nameProblem(r.title, "reminder"),
    message: messageProblem(r.message, true),
  });
}
