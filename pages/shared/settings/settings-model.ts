// The settings object: its sections, keys, defaults and limits. Every key has one
// reading rule in RULES, and the compiler insists on it; normalising walks that
// table, so unknown keys disappear and wrong or missing values take the default.
import { clamp } from "../clamp";
import {
  DEFAULT_WORK_DAYS,
  DEFAULT_WORK_END,
  DEFAULT_WORK_START,
} from "../reminders/working-hours";
import { isPlainObject } from "./plain-object";
import { normalizePoseRules, type PoseRule } from "./pose-rules";

export type { PoseRule } from "./pose-rules";

export const DEFAULT_CHARACTER_ID = "ombrin";
/** Characters that no longer ship; a stored reference falls back to the default. */
export const RETIRED_CHARACTER_IDS: readonly string[] = ["pip", "mochi", "nimbus", "ember"];

export const DISPLAY_MODES = ["follow-me", "roam", "primary", "specific"] as const;
export const ROAM_MODES = ["always", "reminders-only", "never"] as const;
export const INTENSITIES = ["low", "normal", "active", "adaptive"] as const;
export const AI_PROVIDERS = [
  "gemini",
  "groq",
  "openrouter",
  "openai",
  "anthropic",
  "ollama",
  "custom",
] as const;
export const PERSONAS = ["mix", "funny", "sad", "extraordinary", "caring"] as const;
/** How long a snoozed reminder or alarm waits before it comes back, in minutes. */
export const SNOOZE_MINUTES = [5, 10, 15, 30] as const;

export interface GeneralSettings {
  readonly startWithComputer: boolean;
  readonly launchMinimized: boolean;
  readonly soundEnabled: boolean;
  readonly companionVisible: boolean;
}
export interface CharacterSettings {
  readonly characterId: string;
  readonly scale: number;
  readonly speedMultiplier: number;
  readonly animationSpeed: number;
  readonly autonomousBehavior: boolean;
  readonly avatarRevision: number;
}
export interface DisplaySettings {
  readonly mode: (typeof DISPLAY_MODES)[number];
  readonly specificDisplayId: string | null;
  readonly allowMonitorTransitions: boolean;
  readonly remindersOnActiveMonitor: boolean;
  readonly rememberPosition: boolean;
}
export interface BehaviorSettings {
  readonly roamMode: (typeof ROAM_MODES)[number];
  readonly sleepWhenIdle: boolean;
  readonly mouseReactions: boolean;
  readonly cursorTracking: boolean;
  readonly intensity: (typeof INTENSITIES)[number];
  readonly stepOutEnabled: boolean;
  readonly visitMinutes: number;
  readonly awayMinutes: number;
  /** While a fullscreen window covers the companion's display, reminders and alarms wait. */
  readonly quietDuringFullscreen: boolean;
  /** While the desktop's Do Not Disturb is on, reminders and alarms wait. */
  readonly followDoNotDisturb: boolean;
  /** While a program records from a microphone, reminders and alarms wait. */
  readonly quietDuringCalls: boolean;
}
export interface AdvancedSettings {
  readonly debugMode: boolean;
  readonly maxFps: number;
}
export interface AiSettings {
  readonly enabled: boolean;
  readonly provider: (typeof AI_PROVIDERS)[number];
  readonly model: string;
  readonly baseUrl: string;
  readonly maxTokens: number;
  readonly maxCallsPerDay: number;
  readonly persona: (typeof PERSONAS)[number];
  readonly streakMinutes: number;
  readonly cooldownMinutes: number;
  readonly shareWindowTitles: boolean;
  readonly excludedApps: readonly string[];
  readonly poseRules: readonly PoseRule[];
}
export interface DuoSettings {
  readonly enabled: boolean;
  readonly partnerCharacterId: string | null;
  readonly intervalMinutes: number;
  readonly durationSeconds: number;
  readonly allowChat: boolean;
  readonly allowTeasing: boolean;
  readonly allowFlyTogether: boolean;
}

export interface ReminderSettings {
  readonly snoozeMinutes: (typeof SNOOZE_MINUTES)[number];
  /** When the pause of reminder delivery began; null while not paused. */
  readonly pausedSince: number | null;
  /** When it ends by itself, or "forever" (until resumed); null while not paused. */
  readonly pausedUntil: number | "forever" | null;
  /** Interval reminders only within working hours; alarms keep their times. */
  readonly workingHoursOnly: boolean;
  /** Weekdays, 0 (Sunday) to 6, ascending. */
  readonly workDays: readonly number[];
  /** Minutes after local midnight; the start is always before the end. */
  readonly workStart: number;
  readonly workEnd: number;
}

export interface Settings {
  readonly general: GeneralSettings;
  readonly character: CharacterSettings;
  readonly display: DisplaySettings;
  readonly behavior: BehaviorSettings;
  readonly advanced: AdvancedSettings;
  readonly ai: AiSettings;
  readonly duo: DuoSettings;
  readonly reminders: ReminderSettings;
}

export type SectionName = keyof Settings;

/** Some keys of some sections; arrays in it replace the stored ones whole. */
export type SettingsPatch = { readonly [S in SectionName]?: Partial<Settings[S]> };

/** Where the companion last stood, stored under "lastPosition". */
export interface SavedPosition {
  displayId: string;
  x: number;
  y: number;
}

// --- reading rules -------------------------------------------------------------------

type Bag = Readonly<Record<string, unknown>>;
/** Reads one key from its value; the whole stored section is there for legacy keys. */
type Rule<T> = (value: unknown, section: Bag) => T;
type SectionRules<S> = { readonly [K in keyof S]-?: Rule<S[K]> };

const bool =
  (fallback: boolean): Rule<boolean> =>
  (v) =>
    typeof v === "boolean" ? v : fallback;

// Only real finite numbers count: a digit string is a wrong type, not a number.
const num =
  (fallback: number, lo: number, hi: number): Rule<number> =>
  (v) =>
    typeof v === "number" && Number.isFinite(v) ? clamp(v, lo, hi) : fallback;

// Rounded after the clamp, halves going up.
const int = (fallback: number, lo: number, hi: number): Rule<number> => {
  const read = num(fallback, lo, hi);
  return (v, s) => Math.round(read(v, s));
};

const oneOf =
  <T extends string>(values: readonly T[], fallback: T): Rule<T> =>
  (v) =>
    (values as readonly unknown[]).includes(v) ? (v as T) : fallback;

const trimmedText =
  (fallback: string): Rule<string> =>
  (v) =>
    typeof v === "string" ? v.trim() : fallback;

const isRetired = (id: string) => RETIRED_CHARACTER_IDS.includes(id);

const characterId: Rule<string> = (v) =>
  typeof v === "string" && v.length > 0 && !isRetired(v) ? v : DEFAULT_CHARACTER_ID;

const partnerCharacterId: Rule<string | null> = (v) => {
  if (typeof v !== "string") return null;
  const id = v.trim();
  return id.length > 0 && !isRetired(id) ? id : null;
};

// A stored string roamMode decides, even an unknown one; only without it does the
// older boolean walkAround count.
const roamMode: Rule<BehaviorSettings["roamMode"]> = (v, section) => {
  if (typeof v === "string") return oneOf(ROAM_MODES, "always")(v, section);
  if (section.walkAround === true) return "always";
  if (section.walkAround === false) return "never";
  return "always";
};

const excludedApps: Rule<readonly string[]> = (v) =>
  Object.freeze(
    Array.isArray(v)
      ? v.flatMap((entry) => (typeof entry === "string" && entry.trim() ? [entry.trim()] : []))
      : [],
  );

const snoozeMinutes: Rule<ReminderSettings["snoozeMinutes"]> = (v) =>
  (SNOOZE_MINUTES as readonly unknown[]).includes(v)
    ? (v as ReminderSettings["snoozeMinutes"])
    : 10;

const isTime = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0;

// A pause is kept only whole: a start, and an end after it or "forever".
const storedPause = (section: Bag): Pick<ReminderSettings, "pausedSince" | "pausedUntil"> => {
  const since = section.pausedSince;
  const until = section.pausedUntil;
  if (isTime(since) && (until === "forever" || (isTime(until) && until > since))) {
    return { pausedSince: since, pausedUntil: until };
  }
  return { pausedSince: null, pausedUntil: null };
};

const workDays: Rule<readonly number[]> = (v) => {
  const days = Array.isArray(v)
    ? [...new Set(v.filter((d): d is number => Number.isInteger(d) && d >= 0 && d <= 6))]
    : [];
  // No working day at all would silence every reminder for good.
  return Object.freeze(days.length > 0 ? days.sort((a, b) => a - b) : [...DEFAULT_WORK_DAYS]);
};

const minuteOfDay = (v: unknown): number | null =>
  Number.isInteger(v) && (v as number) >= 0 && (v as number) < 1440 ? (v as number) : null;

// Both ends are read together: a range that ends before it starts gives the default range.
const workRange = (section: Bag): { start: number; end: number } => {
  const start = minuteOfDay(section.workStart);
  const end = minuteOfDay(section.workEnd);
  return start !== null && end !== null && start < end
    ? { start, end }
    : { start: DEFAULT_WORK_START, end: DEFAULT_WORK_END };
};

const RULES: { readonly [S in SectionName]: SectionRules<Settings[S]> } = {
  general: {
    startWithComputer: bool(false),
    launchMinimized: bool(false),
    soundEnabled: bool(true),
    companionVisible: bool(true),
  },
  character: {
    characterId,
    scale: num(1, 0.5, 3),
    speedMultiplier: num(1, 0.25, 4),
    animationSpeed: num(1, 0.25, 4),
    autonomousBehavior: bool(true),
    avatarRevision: num(0, 0, Number.MAX_SAFE_INTEGER),
  },
  display: {
    mode: oneOf(DISPLAY_MODES, "primary"),
    specificDisplayId: (v) => (typeof v === "string" ? v : null),
    allowMonitorTransitions: bool(true),
    remindersOnActiveMonitor: bool(true),
    rememberPosition: bool(true),
  },
  behavior: {
    roamMode,
    sleepWhenIdle: bool(true),
    mouseReactions: bool(true),
    cursorTracking: bool(true),
    intensity: oneOf(INTENSITIES, "normal"),
    stepOutEnabled: bool(false),
    visitMinutes: int(3, 1, 30),
    awayMinutes: int(10, 1, 120),
    quietDuringFullscreen: bool(false),
    followDoNotDisturb: bool(true),
    quietDuringCalls: bool(true),
  },
  advanced: {
    debugMode: bool(false),
    maxFps: num(60, 15, 144),
  },
  ai: {
    enabled: bool(false),
    provider: oneOf(AI_PROVIDERS, "gemini"),
    model: trimmedText("gemini-2.5-flash"),
    baseUrl: trimmedText(""),
    maxTokens: num(1500, 256, 4096),
    maxCallsPerDay: int(25, 0, 500),
    persona: oneOf(PERSONAS, "mix"),
    streakMinutes: num(5, 2, 30),
    cooldownMinutes: num(15, 5, 60),
    shareWindowTitles: bool(true),
    excludedApps,
    poseRules: (v) => normalizePoseRules(Array.isArray(v) ? v : []),
  },
  duo: {
    enabled: bool(false),
    partnerCharacterId,
    intervalMinutes: int(15, 2, 120),
    durationSeconds: int(30, 10, 90),
    allowChat: bool(true),
    allowTeasing: bool(true),
    allowFlyTogether: bool(true),
  },
  reminders: {
    snoozeMinutes,
    pausedSince: (_v, section) => storedPause(section).pausedSince,
    pausedUntil: (_v, section) => storedPause(section).pausedUntil,
    workingHoursOnly: bool(false),
    workDays,
    workStart: (_v, section) => workRange(section).start,
    workEnd: (_v, section) => workRange(section).end,
  },
};

function readSection<S extends SectionName>(name: S, stored: unknown): Settings[S] {
  const section = isPlainObject(stored) ? stored : {};
  const rules = RULES[name] as Record<string, Rule<unknown>>;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(rules)) out[key] = rules[key](section[key], section);
  return Object.freeze(out) as unknown as Settings[S];
}

/**
 * A complete settings object from any value; never throws. The result and its
 * sections are frozen: a change always makes a new object.
 */
export function normalizeSettings(value: unknown): Settings {
  const root = isPlainObject(value) ? value : {};
  const out: Record<string, unknown> = {};
  for (const name of Object.keys(RULES) as SectionName[]) out[name] = readSection(name, root[name]);
  return Object.freeze(out) as unknown as Settings;
}

export const DEFAULT_SETTINGS: Settings = normalizeSettings(undefined);

/** Lays each section of the patch over the current one; arrays are replaced whole. */
export function mergePatch(current: Settings, patch: SettingsPatch): Record<SectionName, Bag> {
  const patchRoot: Bag = isPlainObject(patch) ? patch : {};
  const merged = {} as Record<SectionName, Bag>;
  for (const name of Object.keys(RULES) as SectionName[]) {
    const part = patchRoot[name];
    merged[name] = { ...current[name], ...(isPlainObject(part) ? part : {}) };
  }
  return merged;
}
