// Polls the display layout, since the shell sends no event when monitors are plugged,
// unplugged, rescaled or when panels change the work area.
import type { DisplayManager } from "../../shared/displays/display-manager";
import type { PageLogger } from "../../shared/logger";

/** Repeating timers; the page passes the window's, tests step a fake by hand. */
export interface IntervalTimer {
  setInterval(callback: () => void, ms: number): number;
  clearInterval(id: number): void;
}

/** The only place the watcher's timer touches the host's (a page's `window`, or the script host). */
export function hostIntervalTimer(host: IntervalTimer): IntervalTimer {
  return {
    setInterval: (callback, ms) => host.setInterval(callback, ms),
    clearInterval: (id) => host.clearInterval(id),
  };
}

export const LAYOUT_POLL_MS = 3000;

export class LayoutWatcher {
  private timerId: number | undefined;
  private polling = false;
  /** Bumped by stop(), so a poll still in flight cannot call the handler afterwards. */
  private generation = 0;

  /** `log` is tagged "DISPLAY". */
  constructor(
    private readonly displays: Pick<DisplayManager, "refresh">,
    private readonly onChange: () => void | Promise<void>,
    private readonly timer: IntervalTimer,
    private readonly log: PageLogger,
  ) {}

  get isRunning(): boolean {
    return this.timerId !== undefined;
  }

  start(): void {
    if (this.timerId !== undefined) return;
    this.timerId = this.timer.setInterval(() => void this.poll(), LAYOUT_POLL_MS);
  }

  stop(): void {
    if (this.timerId === undefined) return;
    this.timer.clearInterval(this.timerId);
    this.timerId = undefined;
    this.generation += 1;
  }

  private async poll(): Promise<void> {
    // A slow shell must not pile up reads.
    if (this.polling) return;
    this.polling = true;
    const generation = this.generation;
    try {
      let changed: boolean;
      try {
        changed = await this.displays.refresh();
      } catch (error) {
        this.log.error("Failed to read the display layout", error);
        return;
      }
      if (!changed || generation !== this.generation) return;
      this.log.info("Display configuration changed");
      try {
        await this.onChange();
      } catch (error) {
        this.log.error("Could not adapt to the new display layout", error);
      }
    } finally {
      this.polling = false;
    }
  }
}
