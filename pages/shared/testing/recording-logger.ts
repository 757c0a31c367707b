// Test support: a PageLogger that keeps every call, below the threshold too.
import type { PageLogger } from "../logger";

export type LoggedLevel = keyof PageLogger;
export interface LoggedLine {
  level: LoggedLevel;
  message: string;
  detail?: unknown;
}

export interface RecordingLogger extends PageLogger {
  readonly lines: LoggedLine[];
  /** The messages logged at one level, in order. */
  messages(level: LoggedLevel): string[];
}

export function recordingLogger(): RecordingLogger {
  const lines: LoggedLine[] = [];
  const at =
    (level: LoggedLevel) =>
    (message: string, ...detail: unknown[]) => {
      lines.push(detail.length > 0 ? { level, message, detail: detail[0] } : { level, message });
    };
  return {
    lines,
    messages: (level) => lines.filter((line) => line.level === level).map((line) => line.message),
    debug: at("debug"),
    info: at("info"),
    warn: at("warn"),
    error: at("error"),
  };
}
