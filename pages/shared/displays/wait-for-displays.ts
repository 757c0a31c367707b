// Start-up waits for the first display: right after log-in, or while a screen wakes,
// the shell can report no monitors for a while.
import type { PageLogger } from "../logger";
import type { Display, DisplayManager } from "./display-manager";

export const DISPLAY_WAIT_ATTEMPTS = 60;
export const DISPLAY_WAIT_INTERVAL_MS = 1000;

export class NoDisplaysError extends Error {
  constructor() {
    super("The operating system reported no displays");
    this.name = "NoDisplaysError";
  }
}

/** Resolves after the given milliseconds; the page passes a timer, tests a fake. */
export type Delay = (ms: number) => Promise<void>;

/**
 * Refreshes until at least one display exists, up to 60 attempts 1 s apart, and
 * returns the displays. `log` is tagged "APP".
 */
export async function waitForDisplays(
  manager: Pick<DisplayManager, "refresh" | "all">,
  delay: Delay,
  log: PageLogger,
): Promise<readonly Display[]> {
  for (let attempt = 1; attempt <= DISPLAY_WAIT_ATTEMPTS; attempt++) {
    try {
      await manager.refresh();
    } catch (error) {
      // One failed read must not cut the wait short; it counts as an empty attempt.
      log.error("Failed to read the display layout", error);
    }
    if (manager.all.length > 0) {
      if (attempt > 1) log.info(`Displays appeared after ${attempt} attempt(s)`);
      return manager.all;
    }
    if (attempt === DISPLAY_WAIT_ATTEMPTS) break;
    if (attempt === 1 || attempt % 10 === 0) {
      log.warn(`Waiting for a display (attempt ${attempt}/${DISPLAY_WAIT_ATTEMPTS})`);
    }
    await delay(DISPLAY_WAIT_INTERVAL_MS);
  }
  throw new NoDisplaysError();
}
