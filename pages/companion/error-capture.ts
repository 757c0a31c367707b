// Last-resort logging for the companion page: whatever escapes every handler still
// reaches the log file instead of vanishing in a console nobody sees.
import type { PageLogger } from "../shared/logger";

interface UncaughtError {
  message: string;
  filename: string;
  lineno: number;
  colno: number;
}
interface UnhandledRejection {
  reason: unknown;
}

/** The part of `window` used here; tests hand in a plain EventTarget. */
export interface ErrorEventSource {
  addEventListener(type: "error" | "unhandledrejection", listener: (event: Event) => void): void;
  removeEventListener(type: "error" | "unhandledrejection", listener: (event: Event) => void): void;
}

/**
 * Logs uncaught errors and unhandled rejections through `logger`, the page's "APP"
 * logger. Returns the function that removes both handlers again.
 */
export function installErrorCapture(target: ErrorEventSource, logger: PageLogger): () => void {
  const onError = (event: Event) => {
    const e = event as unknown as UncaughtError;
    logger.error(`Uncaught error: ${e.message}`, `${e.filename}:${e.lineno}:${e.colno}`);
  };
  const onRejection = (event: Event) => {
    logger.error("Unhandled promise rejection", (event as unknown as UnhandledRejection).reason);
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
