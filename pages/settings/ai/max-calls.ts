// The daily limit of automatic AI calls: the slider reaches 100, the exact field 500.
import type { AiDailyUsage } from "../../shared/ai-commentary";

export const MAX_CALLS_LIMIT = 500;
export const MAX_CALLS_SLIDER = 100;

/** A typed limit: null when it is not a number, else rounded and kept within 0..500. */
export function readExactMaxCalls(text: string): number | null {
  if (text.trim() === "") return null;
  const typed = Number(text);
  if (!Number.isFinite(typed)) return null;
  return Math.min(MAX_CALLS_LIMIT, Math.max(0, Math.round(typed)));
}

export const formatMaxCalls = (limit: number) => (limit === 0 ? "Unlimited" : `${limit} / day`);

export function maxCallsHint(usage: AiDailyUsage | null, limit: number): string {
  if (!usage) return "Cap automatic AI calls per day (0 = unlimited)";
  return `Used today: ${usage.count}${limit > 0 ? ` / ${limit}` : " (unlimited)"}`;
}
