// Follows the cursor through the core. A click-through window receives no pointer events,
// so the core watches the pointer for the page and reports a position only when it
// changed, at most once per interval; the interval follows the tracker's mode, so that an
// untouched companion costs nothing while a drag follows the cursor at display rate.
import type { Point } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { IntervalTimer } from "./layout-watcher";

export type CursorMode = "far" | "near" | "drag";

/** The least time between two reports the core sends, per mode. */
export const CURSOR_POLL_MS: Readonly<Record<CursorMode, number>> = Object.freeze({
  far: 120,
  near: 33,
  drag: 16,
});

/** The core's event: the cursor moved, in physical pixels. */
export const CURSOR_MOVED_EVENT = "cursor:moved";

/** A failed watch request is asked again after this long. */
export const WATCH_RETRY_MS = 1000;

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
  /** Asks the core to report moves at most every `intervalMs`; 0 stops (`monitor|watch_cursor`). */
  readonly watch: (intervalMs: number) => Promise<unknown>;
  /** Subscribes to the core's `cursor:moved` events; returns the unsubscribe. */
  readonly listen: (handler: (payload: unknown) => void) => () => void;
  readonly toLogical: PhysicalToLogical;
  readonly timer: TimeoutTimer;
  /** Tagged "APP". */
  readonly log: PageLogger;
}

function physicalPoint(payload: unknown): Point | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { x, y } = payload as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y)
    ? { x, y }
    : null;
}

export class CursorTracker {
  private mode: CursorMode = "far";
  private running = false;
  private unlisten: (() => void) | undefined;
  /** The interval the core was last asked for (0: not watching). */
  private requested = 0;
  private retryId: number | undefined;
  private failing = false;
  private warnedPayload = false;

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
    this.unlisten = this.deps.listen((payload) => this.onMoved(payload));
    this.request();
  }

  stop(): void {
    if (!this.running) return;
    this.running = false;
    this.unlisten?.();
    this.unlisten = undefined;
    this.cancelRetry();
    this.requested = 0;
    this.send(0);
  }

  /** Asks the core for the mode's interval when it differs from the one in force. */
  setMode(mode: CursorMode): void {
    this.mode = mode;
    if (this.running) this.request();
  }

  private request(): void {
    const interval = CURSOR_POLL_MS[this.mode];
    if (interval === this.requested) return;
    this.requested = interval;
    this.cancelRetry();
    this.send(interval);
  }

  private send(interval: number): void {
    let pending: Promise<unknown>;
    try {
      pending = this.deps.watch(interval);
    } catch (error) {
      this.failed(interval, error);
      return;
    }
    pending.then(
      () => {
        this.failing = false;
      },
      (error: unknown) => this.failed(interval, error),
    );
  }

  private failed(interval: number, error: unknown): void {
    if (interval === 0) return;
    if (!this.failing) this.deps.log.warn("Could not watch the cursor position", error);
    this.failing = true;
    // Without the core's reports the page would take the user for away; ask again.
    if (this.running && this.requested === interval) {
      this.requested = 0;
      this.cancelRetry();
      this.retryId = this.deps.timer.setTimeout(() => {
        this.retryId = undefined;
        if (this.running) this.request();
      }, WATCH_RETRY_MS);
    }
  }

  private cancelRetry(): void {
    if (this.retryId !== undefined) this.deps.timer.clearTimeout(this.retryId);
    this.retryId = undefined;
  }

  private onMoved(payload: unknown): void {
    if (!this.running) return;
    const physical = physicalPoint(payload);
    if (!physical) {
      if (!this.warnedPayload) this.deps.log.warn("Ignored a malformed cursor position", payload);
      this.warnedPayload = true;
      return;
    }
    try {
      this.onCursor(this.deps.toLogical(physical));
    } catch (error) {
      // A faulty listener must not end tracking: the idle detector depends on it.
      this.deps.log.error("Could not handle the cursor position", error);
    }
  }
}
