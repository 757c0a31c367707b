// The reminder record, the built-in set written into an empty table and the
// defaults of a new reminder.

export const MINUTE_MS = 60_000;

export const REMINDER_KINDS = ["water", "stand", "stretch", "eyes", "focus", "custom"] as const;
export type ReminderKind = (typeof REMINDER_KINDS)[number];

export interface Reminder {
  /** Built-ins use their kind; new ones "custom-<time36>-<random36>". */
  id: string;
  kind: ReminderKind;
  title: string;
  message: string;
  enabled: boolean;
  intervalMinutes: number;
  animation: string;
  followUpAnimation?: string;
  avatarId: string | null;
  bubbleSeconds: number;
  /** URL of the sound; absent means the reminder chime. */
  sound?: string;
  lastTriggered: number | null;
  nextTrigger: number;
  /**
   * Whole minutes away from the computer that count as this break taken (0: never); see
   * the companion's natural breaks.
   */
  naturalBreakMinutes: number;
}

/** The longest time away a reminder may ask for, in minutes. */
export const NATURAL_BREAK_MAX_MINUTES = 240;

/** Minutes away that count as each kind done: a short look away rests the eyes. */
export const NATURAL_BREAK_DEFAULTS: Readonly<Record<ReminderKind, number>> = {
  water: 0,
  eyes: 1,
  stand: 5,
  stretch: 5,
  focus: 0,
  custom: 0,
};

export function isReminderKind(value: unknown): value is ReminderKind {
  return (REMINDER_KINDS as readonly unknown[]).includes(value);
}

/** The "reset" rule: a full interval from `now`, as if it had never fallen due. */
export function resetSchedule(reminder: Reminder, now: number): Reminder {
  return {
    ...reminder,
    lastTriggered: null,
    // Times are whole milliseconds; a fractional interval must not leak a fraction.
    nextTrigger: now + Math.round(reminder.intervalMinutes * MINUTE_MS),
  };
}

/** The "fired" rule: the next time counts from the moment it was found due, not the old time. */
export function fireSchedule(reminder: Reminder, now: number): Reminder {
  return {
    ...reminder,
    lastTriggered: now,
    nextTrigger: now + Math.round(reminder.intervalMinutes * MINUTE_MS),
  };
}

type BuiltIn = Omit<
  Reminder,
  "avatarId" | "bubbleSeconds" | "lastTriggered" | "nextTrigger" | "naturalBreakMinutes"
>;

const BUILT_INS: readonly BuiltIn[] = [
  {
    id: "water",
    kind: "water",
    title: "Drink water",
    message: "Time to drink some water!",
    enabled: true,
    intervalMinutes: 45,
    animation: "wave",
    followUpAnimation: "drink",
  },
  {
    id: "eyes",
    kind: "eyes",
    title: "Eye break",
    message: "Look 20 feet away for 20 seconds.",
    enabled: true,
    intervalMinutes: 20,
    animation: "surprised",
  },
  {
    id: "stand",
    kind: "stand",
    title: "Stand up",
    message: "Stand up and move around a little.",
    enabled: true,
    intervalMinutes: 60,
    animation: "happy",
  },
  {
    id: "stretch",
    kind: "stretch",
    title: "Stretch",
    message: "Time for a stretch!",
    enabled: false,
    intervalMinutes: 90,
    animation: "wave",
  },
];

/** The built-in set in its stored order, each on a fresh schedule from `now`. */
export function builtInReminders(now: number): Reminder[] {
  return BUILT_INS.map((base) =>
    resetSchedule(
      {
        ...base,
        avatarId: null,
        bubbleSeconds: 8,
        lastTriggered: null,
        nextTrigger: 0,
        naturalBreakMinutes: NATURAL_BREAK_DEFAULTS[base.kind],
      },
      now,
    ),
  );
}

/** What the "New reminder" button makes; `random` is uniform in [0, 1). */
export function newReminder(now: number, random: () => number): Reminder {
  const suffix = Math.floor(random() * 1_000_000).toString(36);
  return resetSchedule(
    {
      id: `custom-${now.toString(36)}-${suffix}`,
      kind: "custom",
      title: "New reminder",
      message: "Time for a break.",
      enabled: true,
      intervalMinutes: 30,
      animation: "wave",
      avatarId: null,
      bubbleSeconds: 8,
      lastTriggered: null,
      nextTrigger: 0,
      naturalBreakMinutes: NATURAL_BREAK_DEFAULTS.custom,
    },
    now,
  );
}
