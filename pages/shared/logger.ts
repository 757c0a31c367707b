// Tagged page logger. The threshold is fixed at warn: anything below it costs nothing.
// Lines go to the web view's console and are forwarded, unawaited, to the core's log.
import type { LogLevel } from "./bridge";

export type LogScope =
  "APP" | "DB" | "REMINDER" | "STATE" | "DISPLAY" | "CHARACTER" | "AI" | "ANIM" | "MOVE";

export interface PageLogger {
  debug(message: string, detail?: unknown): void;
  info(message: string, detail?: unknown): void;
  warn(message: string, detail?: unknown): void;
  error(message: string, detail?: unknown): void;
}

/** Where a log line goes besides the console; normally `bridge.log`. */
export type LogForwarder = (level: LogLevel, line: string, location?: string) => Promise<unknown>;

export interface ConsoleLike {
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
  log(...args: unknown[]): void;
}

const RANK = { debug: 10, info: 20, warn: 30, error: 40 } as const;
const THRESHOLD = RANK.warn;

/** A string stays as it is; an error gives "Name: message"; anything else its JSON. */
export function detailText(detail: unknown): string {
  if (typeof detail === "string") return detail;
  if (detail instanceof Error) return `${detail.name}: ${detail.message}`;
  try {
    const json = JSON.stringify(detail);
    return json === undefined ? String(detail) : json;
  } catch {
    return String(detail);
  }
}

function callerLocation(): string | undefined {
  // Third frame: Error, write, the level method, then the caller.
  const stack = new Error().stack?.split("\n") ?? [];
  const frame = stack.find((line, i) => i >= 3 && !line.includes("logger."));
  return frame?.trim();
}

export function createPageLogger(
  scope: LogScope,
  forward: LogForwarder,
  out: ConsoleLike = console,
): PageLogger {
  const write = (
    level: keyof typeof RANK,
    message: string,
    hasDetail: boolean,
    detail: unknown,
  ) => {
    if (RANK[level] < THRESHOLD) return;
    const head = `[${scope}] ${message}`;
    const line = hasDetail ? `${head} ${detailText(detail)}` : head;
    if (level === "error") out.error(...(hasDetail ? [head, detail] : [head]));
    else if (level === "warn") out.warn(...(hasDetail ? [head, detail] : [head]));
    else out.log(...(hasDetail ? [head, detail] : [head]));
    try {
      forward(level, line, callerLocation()).catch(() => undefined);
    } catch {
      // A broken forwarder must never break the caller.
    }
  };
  return {
    debug: (m, ...d) => write("debug", m, d.length > 0, d[0]),
    info: (m, ...d) => write("info", m, d.length > 0, d[0]),
    warn: (m, ...d) => write("warn", m, d.length > 0, d[0]),
    error: (m, ...d) => write("error", m, d.length > 0, d[0]),
  };
}
