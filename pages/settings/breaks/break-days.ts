// The record of breaks per local calendar day, for the chart and the words under it.
import {
  RECORD_OUTCOMES,
  type BreakRecord,
  type RecordOutcome,
} from "../../shared/breaks/break-record";

export type OutcomeCounts = Record<RecordOutcome, number>;

export interface DayCounts {
  /** Local midnight that starts the day, in milliseconds since the epoch. */
  readonly start: number;
  /** "Mon 6". */
  readonly label: string;
  readonly counts: OutcomeCounts;
}

/** The outcomes the chart stacks: breaks taken, then breaks put off or refused. */
export const CHARTED_OUTCOMES = ["done", "natural", "snoozed", "skipped"] as const;

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

const noCounts = (): OutcomeCounts =>
  Object.fromEntries(RECORD_OUTCOMES.map((o) => [o, 0])) as OutcomeCounts;

/**
 * The last `days` local days up to and including the one holding `now`, oldest first,
 * each with its count of every outcome. Days follow the calendar, so one with a clock
 * change is 23 or 25 hours long; entries outside the days are left out.
 */
export function countByDay(records: readonly BreakRecord[], now: number, days = 7): DayCounts[] {
  const today = new Date(now);
  const out = Array.from({ length: days }, (_, i) => {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (days - 1 - i));
    return {
      start: d.getTime(),
      label: `${WEEKDAYS[d.getDay()]} ${d.getDate()}`,
      counts: noCounts(),
    };
  });
  const end = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1).getTime();
  for (const record of records) {
    if (record.at < out[0].start || record.at >= end) continue;
    let day = out.length - 1;
    while (out[day].start > record.at) day -= 1;
    out[day].counts[record.outcome] += 1;
  }
  return out;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/**
 * "Today: 3 done, 1 natural break, 1 snoozed, 0 skipped", and, when there were any,
 * the reminders shown without an answer and those that never came.
 */
export function dayInWords(counts: OutcomeCounts): { taken: string; unanswered: string | null } {
  const taken =
    `Today: ${counts.done} done, ${plural(counts.natural, "natural break", "natural breaks")}, ` +
    `${counts.snoozed} snoozed, ${counts.skipped} skipped`;
  const rest: string[] = [];
  if (counts.delivered > 0) rest.push(`${counts.delivered} shown without an answer`);
  if (counts.expired > 0) rest.push(`${counts.expired} missed while busy`);
  return { taken, unanswered: rest.length > 0 ? `Also ${rest.join(", ")}.` : null };
}
