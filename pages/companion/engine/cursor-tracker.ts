// Polls the cursor from the shell. A click-through window receives no pointer events,
// so this is the only way to know where the cursor is; the interval adapts so that an
// untouched companion costs little while a drag follows the cursor at display rate.
import type { Point } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { IntervalTimer } from "./layout-watcher";

export type CursorMode = "far" | "near" | "drag";

export const CURSOR_POLL_MS: Readonly<Record<CursorMode, number>> = Object.freeze({
  far: 120,
  near: 33,
  drag: 16,
});

/** One-shot timers; the page passes the window's, tests use fake ones. */
export interface TimeoutTimer {
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
}

/** One-shot delays built on repeating timers, so a single injected timer serves both. */
export function timeoutsFromIntervals(timer: IntervalTimer): TimeoutTimer {
  return {
    setTimeout: (callback, ms) => {
      const id = timer.setInterval(() => {
        timer.clearInterval(id);
        callback();
      }, ms);
      return id;
    },
    clearTimeout: (id) => timer.clearInterval(id),
  };
}

/** Physical desktop pixels to logical ones, by the display that holds the point. */
export type PhysicalToLogical = (point: Point) => Point;

export interface CursorTrackerDeps {
  /** The shell's cursor position in physical pixels (`bridge.cursorPosition`). */
  readonly readCursor: () => Promise<Point>;
  readonly toLogical: PhysicalToLogical;
  readonly timer: TimeoutTimer;
  /** Tagged "APP". */
  readonly log: PageLogger;
}

export class CursorTracker {
  private mode: CursorMode = "far";
  private timerId: number | undefined;
  private running = false;
  /** Bumped by stop(), so a read still in flight cannot report or reschedule afterwards. */
  private generation = 0;
  private failing = false;

  constructor(
    private readonly onCursor: (logical: Point) => void,
    private readonly deps: CursorTrackerDeps,
  ) {}

  get currentMode(): CursorMode {
    return this.mode;
  }

  get isRunning(): boolean {
    return this.running;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.schedule(this.generation);
  }

  stop(): void {
    if (!this.running) return;
    this.running = false;
    this.generation += 1;
    if (this.timerId !== undefined) this.deps.timer.clearTimeout(this.timerId);
    this.timerId = undefined;
  }

  /** Takes effect when the next poll is scheduled. */
  setMode(mode: CursorMode): void {
    this.mode = mode;
  }

  // Polls are chained rather than repeated, so a slow shell never has two reads open.
  private schedule(generation: number): void {
    this.timerId = this.deps.timer.setTimeout(() => {
      this.timerId = undefined;
      void this.poll(generation);
    }, CURSOR_POLL_MS[this.mode]);
  }

  private async poll(generation: number): Promise<void> {
    let physical: Point | undefined;
    try {
      physical = await this.deps.readCursor();
      this.failing = false;
    } catch (error) {
      if (!this.failing) this.deps.log.warn("Could not read the cursor position", error);
      this.failing = true;
    }
    if (generation !== this.generation) return;
    if (physical) {
      try {
        this.onCursor(this.deps.toLogical(physical));
      } catch (error) {
        // A faulty listener must not end polling: the idle detector depends on it.
        this.deps.log.error("Could not handle the cursor position", error);
      }
    }
    if (generation === this.generation && this.running) this.schedule(generation);
  }
}
