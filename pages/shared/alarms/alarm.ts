// The alarm record shared by both pages, and the minute-of-day rule its time obeys.

export const MINUTES_PER_DAY = 1440;

export interface Alarm {
  id: string;
  label: string;
  /** Empty means the label followed by " — it's time." */
  message: string;
  enabled: boolean;
  /** Local time of day, minutes after midnight, 0 to 1439. */
  atMinutes: number;
  repeatDaily: boolean;
  /** Minutes of warning before the alarm; 0 means none. */
  leadMinutes: number;
  avatarId: string | null;
  nextTrigger: number;
  leadDone: boolean;
  lastTriggered: number | null;
  animation: string | null;
}

/** Nearest whole minute (halves up) wrapped into the day: -1 gives 1439, 1440 gives 0. */
export function normalizeMinuteOfDay(value: number): number {
  if (!Number.isFinite(value)) return 0;
  const minute = Math.round(value) % MINUTES_PER_DAY;
  // `+ 0` turns the -0 that rounding -0.4 gives into 0.
  return minute < 0 ? minute + MINUTES_PER_DAY : minute + 0;
}
