// The whole record of breaks as CSV (RFC 4180): a header, then one line per entry.
import type { BreakRecord } from "../../shared/breaks/break-record";
import { isoLocal } from "../../shared/local-time";

export const CSV_HEADER = ["at", "kind", "id", "title", "outcome"] as const;

/** A field in double quotes when it holds a quote, a comma or a line break; quotes doubled. */
export function csvField(value: string): string {
  return /[",\r\n]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}

/** Lines end in CRLF, the last one too; times are local with their offset. */
export function recordsCsv(records: readonly BreakRecord[]): string {
  const lines = [CSV_HEADER.join(",")];
  for (const r of records) {
    lines.push([isoLocal(r.at), r.kind, r.itemId, r.title, r.outcome].map(csvField).join(","));
  }
  return lines.map((line) => `${line}\r\n`).join("");
}

/** "pimblet-breaks-2025-01-06.csv", by the local date it was made. */
export function csvFileName(now: number): string {
  return `pimblet-breaks-${isoLocal(now).slice(0, 10)}.csv`;
}
