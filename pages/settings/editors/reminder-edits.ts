// How the reminder editor's controls change a working copy.
import {
  MINUTE_MS,
  NATURAL_BREAK_MAX_MINUTES,
  newReminder,
  type Reminder,
} from "../../shared/reminders/reminder";
import type { NumberRange } from "../number-field";
import type { DraftRules } from "./editor-drafts";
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

export const NATURAL_BREAK_PROBLEM = `Enter whole minutes from 0 to ${NATURAL_BREAK_MAX_MINUTES}`;

const isNaturalBreakMinutes = (value: unknown): value is number =>
  typeof value === "number" &&
  Number.isInteger(value) &&
  value >= 0 &&
  value <= NATURAL_BREAK_MAX_MINUTES;

/** Typed minutes away: whole minutes within the range, or why not. */
export function readNaturalBreakMinutes(
  text: string,
): { readonly minutes: number } | { readonly problem: string } {
  const trimmed = text.trim();
  const minutes = Number(trimmed);
  return /^\d+$/.test(trimmed) && isNaturalBreakMinutes(minutes)
    ? { minutes }
    : { problem: NATURAL_BREAK_PROBLEM };
}

export function reminderProblems(r: Reminder): Problems {
  if (r.kind !== "custom") return {};
  return problems({
    title: nameProblem(r.title, "reminder"),
    message: messageProblem(r.message, true),
  });
}

const isText = (value: unknown) => typeof value === "string";

/** How an unsaved reminder edit is kept and put back (see editor-drafts.ts). */
export const REMINDER_DRAFTS: DraftRules<Reminder> = {
  fields: [
    "title",
    "message",
    "enabled",
    "avatarId",
    "animation",
    "intervalMinutes",
    "naturalBreakMinutes",
  ],
  fits: (field, value) => {
    switch (field) {
      case "enabled":
        return typeof value === "boolean";
      case "avatarId":
        return value === null || isText(value);
      case "naturalBreakMinutes":
        return isNaturalBreakMinutes(value);
      case "intervalMinutes":
        return (
          typeof value === "number" && value >= INTERVAL_RANGE.min && value <= INTERVAL_RANGE.max
        );
      default:
        return isText(value);
    }
  },
  apply: (r, field, value, now) =>
    field === "intervalMinutes"
      ? setReminderInterval(r, value as number, now)
      : { ...r, [field]: value },
  // The id is the draft's own, so the one made here does not matter.
  fresh: (id, now) => ({ ...newReminder(now, () => 0), id }),
};
