// The record of breaks: one entry for each time a reminder or an alarm ended, kept 90
// days, shown per day on the settings page and exported as CSV.

/** How it ended, as stored: every outcome a performance can have, and one that never came. */
export const RECORD_OUTCOMES = [
  "delivered",
  "done",
  "snoozed",
  "skipped",
  "natural",
  "expired",
] as const;
export type RecordOutcome = (typeof RECORD_OUTCOMES)[number];

export type RecordKind = "reminder" | "alarm";

export interface BreakRecord {
  /** Wall-clock milliseconds when it ended. */
  readonly at: number;
  readonly kind: RecordKind;
  /** The reminder's or alarm's id. */
  readonly itemId: string;
  readonly title: string;
  readonly outcome: RecordOutcome;
}

/** Rows older than this are removed when the companion starts. */
export const RECORD_KEEP_DAYS = 90;
export const DAY_MS = 86_400_000;

/** How one performance ended, as the reminder controller tells it. */
export interface EndedPerformance {
  /** "reminder:<id>", "alarm:<id>" or "alarm:<id>:lead". */
  readonly key: string;
  readonly title: string;
  readonly outcome: RecordOutcome | "dismissed";
  readonly at: number;
}

const REMINDER_PREFIX = "reminder:";
const ALARM_PREFIX = "alarm:";
const LEAD_SUFFIX = ":lead";

/**
 * The entry an ended performance makes, or null when it makes none: an alarm's early
 * warning is not a break. Dragging the character away mid-performance ("dismissed")
 * counts as delivered: the reminder was shown, and the user neither took nor refused it.
 */
export function recordOf(ended: EndedPerformance): BreakRecord | null {
  const outcome = ended.outcome === "dismissed" ? "delivered" : ended.outcome;
  const { at, title } = ended;
  if (ended.key.startsWith(REMINDER_PREFIX)) {
    return {
      at,
      kind: "reminder",
      itemId: ended.key.slice(REMINDER_PREFIX.length),
      title,
      outcome,
    };
  }
  if (ended.key.startsWith(ALARM_PREFIX) && !ended.key.endsWith(LEAD_SUFFIX)) {
    return { at, kind: "alarm", itemId: ended.key.slice(ALARM_PREFIX.length), title, outcome };
  }
  return null;
}

/** A column read as text: numbers as written, anything else empty. */
function text(value: unknown): string {
  if (typeof value === "string") return value;
  return typeof value === "number" ? String(value) : "";
}

function isOutcome(value: unknown): value is RecordOutcome {
  return (RECORD_OUTCOMES as readonly unknown[]).includes(value);
}

/**
 * A stored row as an entry, or why it cannot be one. Only a row whose time, kind and
 * outcome all make sense is shown: a half-read entry would put a wrong bar in the chart.
 */
export function recordFromRow(
  row: Record<string, unknown>,
): { record: BreakRecord } | { problem: string } {
  const { at, kind, item_id: itemId, title, outcome } = row;
  if (typeof at !== "number" || !Number.isSafeInteger(at) || at < 0) {
    return { problem: `bad time ${JSON.stringify(at)}` };
  }
  if (kind !== "reminder" && kind !== "alarm") {
    return { problem: `unknown kind ${JSON.stringify(kind)}` };
  }
  if (!isOutcome(outcome)) return { problem: `unknown outcome ${JSON.stringify(outcome)}` };
  return {
    record: {
      at,
      kind,
      itemId: text(itemId),
      title: text(title),
      outcome,
    },
  };
}
