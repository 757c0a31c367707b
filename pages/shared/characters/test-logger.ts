// Test support for the character and engine tests: a PageLogger that keeps every
// line, whatever the real threshold.
import type { PageLogger } from "../logger";

export type RecordedLevel = "debug" | "info" | "warn" | "error";

export interface RecordedLine {
  level: RecordedLevel;
  message: string;
  detail?: unknown;
}

export interface RecordingLogger extends PageLogger {
  readonly lines: RecordedLine[];
  /** The messages logged at one level, in order. */
  messages(level: RecordedLevel): string[];
}

export function createRecordingLogger(): RecordingLogger {
  const lines: RecordedLine[] = [];
  const record =
    (level: RecordedLevel) =>
    (message: string, ...detail: unknown[]) => {
      lines.push(detail.length > 0 ? { level, message, detail: detail[0] } : { level, message });
    };
  return {
    lines,
    messages: (level) => lines.filter((line) => line.level === level).map((line) => line.message),
    debug: record("debug"),
    info: record("info"),
    warn: record("warn"),
    error: record("error"),
  };
}
