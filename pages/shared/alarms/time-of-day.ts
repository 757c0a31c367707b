// Minutes after local midnight: reading, writing, and the next moment the local clock
// shows them. Used by both pages.
import { normalizeMinuteOfDay } from "./alarm";

export { normalizeMinuteOfDay };

/** "09:05" for 545; the value is normalised first. */
export function formatMinuteOfDay(value: number): string {
  const minute = normalizeMinuteOfDay(value);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(minute / 60))}:${pad(minute % 60)}`;
}

// ASCII digits only: one or two for the hour, exactly two for the minute.
const TIME_TEXT = /^([0-9]{1,2}):([0-9]{2})$/;

/** "7:05" gives 425; anything else, "24:00" and "12:60" included, gives undefined. */
export function parseMinuteOfDay(text: string): number | undefined {
  const match = TIME_TEXT.exec(text.trim());
  if (!match) return undefined;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 23 || minutes > 59) return undefined;
  return hours * 60 + minutes;
}

/** The local minute of the day that the clock shows at `at` (seconds dropped). */
export function localMinuteOfDay(at: number): number {
  const date = new Date(at);
  return date.getHours() * 60 + date.getMinutes();
}

/**
 * The first moment after `now` at which the local clock shows `minuteOfDay` (zero seconds):
 * today if that is still ahead, otherwise tomorrow. Each day uses its own offset from UTC,
 * so 07:00 stays 07:00 across a daylight-saving change. The Date constructor reads a
 * wall time the change skips with the offset before it (02:30 becomes 03:30) and a wall
 * time that occurs twice as its first occurrence.
 */
export function nextOccurrence(minuteOfDay: number, now: number): number {
  const minute = normalizeMinuteOfDay(minuteOfDay);
  const today = new Date(now);
  const at = (dayOffset: number) =>
    new Date(
      today.getFullYear(),
      today.getMonth(),
      today.getDate() + dayOffset,
      Math.floor(minute / 60),
      minute % 60,
    ).getTime();
  const candidate = at(0);
  return candidate > now ? candidate : at(1);
}
