// The page's single heartbeat. It does not run every display frame: after each tick it
// asks its subscribers when they next need one (the next animation frame, the next
// movement step, the next timer that falls due) and sleeps on a timer until then, or
// until something from outside calls wake(). A character standing still therefore
// costs a few wake-ups a second, and one nobody looks at (hidden) costs none.
import type { PageLogger } from "../../shared/logger";

/** One-shot timers and a monotonic time line; tests step a fake one by hand. */
export interface WakeScheduler {
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
  /** Milliseconds on a monotonic time line. */
  now(): number;
}

/** One-shot timers and `performance`, as a page's `window` and the core's script host give them. */
export interface HostTimers {
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
  readonly performance: { now(): number };
}

/** The only place that touches the host's timers for the clock. */
export function hostWakeScheduler(host: HostTimers): WakeScheduler {
  return {
    setTimeout: (callback, ms) => host.setTimeout(callback, ms),
    clearTimeout: (id) => host.clearTimeout(id),
    now: () => host.performance.now(),
  };
}

export type TickListener = (deltaSeconds: number) => void;
/**
 * Seconds until a subscriber next needs a tick, asked after every tick;
 * `Number.POSITIVE_INFINITY` when only an outside event (a wake) can change anything.
 */
export type NextDue = () => number;

export const DEFAULT_MAX_FPS = 60;
const MIN_FPS = 1;
const UNCAPPED_FPS = 240;
/** A stalled or throttled page must not make characters jump far ahead. */
export const MAX_LATE_SECONDS = 0.1;
const STALL_WARNING_MS = 900;
/**
 * Timers are asked for whole milliseconds, rounded up and one more: a wake-up that came a
 * hair early would find nothing due and cost a second wake-up a moment later.
 */
const TIMER_SLACK_MS = 1;

interface Subscriber {
  readonly listener: TickListener;
  readonly nextDue: NextDue | undefined;
}

export class FrameClock {
  private readonly subscribers = new Set<Subscriber>();
  private running = false;
  private paused = false;
  private ticking = false;
  private timerId: number | undefined;
  /** When the pending timer is meant to fire (ms), valid while `timerId` is set. */
  private plannedAt = 0;
  /** When the last tick ran (or the clock started). */
  private previous = 0;
  private minFrameMs = 0;
  /** The last tick planned none: every subscriber waited to be woken. */
  private openEnded = false;

  /** `log` is tagged "ANIM". */
  constructor(
    private readonly scheduler: WakeScheduler,
    private readonly log: PageLogger,
  ) {
    this.setMaxFps(DEFAULT_MAX_FPS);
  }

  get isRunning(): boolean {
    return this.running;
  }

  /** Whether a wake-up is planned; false while the clock sleeps until woken. */
  get isScheduled(): boolean {
    return this.timerId !== undefined;
  }

  /**
   * Starts the clock with its first subscriber and stops it with its last. Without
   * `nextDue` the subscriber is ticked as often as the frame rate allows.
   */
  subscribe(listener: TickListener, nextDue?: NextDue): () => void {
    const subscriber: Subscriber = { listener, nextDue };
    this.subscribers.add(subscriber);
    if (this.running) this.planAt(this.earliestTick());
    else this.start();
    return () => {
      if (this.subscribers.delete(subscriber) && this.subscribers.size === 0) this.stop();
    };
  }

  /** Something changed outside a tick: tick as soon as the frame rate allows. */
  wake(): void {
    // Inside a tick the subscribers' next due moments, asked afterwards, already tell.
    if (!this.running || this.ticking) return;
    this.planAt(this.earliestTick());
  }

  /** The least time between two ticks is 0.9 / fps seconds; 240 and above: none. */
  setMaxFps(fps: number): void {
    if (Number.isNaN(fps)) return;
    const clamped = Math.min(UNCAPPED_FPS, Math.max(MIN_FPS, fps));
    this.minFrameMs = clamped >= UNCAPPED_FPS ? 0 : (0.9 / clamped) * 1000;
  }

  setPaused(paused: boolean): void {
    if (paused === this.paused) return;
    this.paused = paused;
    if (paused) {
      this.log.debug("Companion hidden; suspending animation loop");
      this.stop();
    } else {
      this.log.debug("Companion shown; resuming animation loop");
      this.start();
    }
  }

  /** Stops and drops every subscriber. */
  dispose(): void {
    this.stop();
    this.subscribers.clear();
  }

  private start(): void {
    if (this.running || this.paused || this.subscribers.size === 0) return;
    this.running = true;
    this.openEnded = false;
    this.previous = this.scheduler.now();
    this.planAt(this.earliestTick());
  }

  private stop(): void {
    this.running = false;
    this.cancelTimer();
  }

  private earliestTick(): number {
    return Math.max(this.scheduler.now(), this.previous + this.minFrameMs);
  }

  /** Makes sure a tick comes no later than `at` (ms); an earlier plan stands. */
  private planAt(at: number): void {
    if (this.timerId !== undefined && this.plannedAt <= at) return;
    this.cancelTimer();
    this.plannedAt = at;
    const wait = Math.max(0, Math.ceil(at - this.scheduler.now()) + TIMER_SLACK_MS);
    this.timerId = this.scheduler.setTimeout(() => this.onTimer(), wait);
  }

  private cancelTimer(): void {
    if (this.timerId !== undefined) this.scheduler.clearTimeout(this.timerId);
    this.timerId = undefined;
  }

  private onTimer(): void {
    this.timerId = undefined;
    if (!this.running) return;
    const now = this.scheduler.now();
    const late = now - this.plannedAt;
    if (late >= STALL_WARNING_MS) {
      this.log.warn(
        `Animation loop stalled for ${Math.round(late)}ms; the webview is probably being throttled because the overlay is off-screen`,
      );
    }
    // The time slept as planned counts in full; lateness beyond it only up to the cap. A
    // sleep until woken planned nothing: however long it was (hours, say, across a
    // suspend), the first tick after it is one capped step, not a jump.
    const planned = this.openEnded ? 0 : Math.max(0, this.plannedAt - this.previous) / 1000;
    this.openEnded = false;
    const elapsed = Math.max(0, now - this.previous) / 1000;
    const delta = Math.min(elapsed, planned + MAX_LATE_SECONDS);
    this.previous = now;
    this.tick(delta);
  }

  private tick(delta: number): void {
    this.ticking = true;
    try {
      for (const { listener } of [...this.subscribers]) {
        try {
          listener(delta);
        } catch (error) {
          this.log.error("Tick listener threw", error);
        }
      }
    } finally {
      this.ticking = false;
    }
    // A listener may have stopped, paused or disposed the clock.
    if (!this.running) return;
    const due = this.nextDueSeconds();
    if (due === Number.POSITIVE_INFINITY) {
      this.openEnded = true;
      return;
    }
    this.planAt(Math.max(this.previous + due * 1000, this.earliestTick()));
  }

  private nextDueSeconds(): number {
    let due = Number.POSITIVE_INFINITY;
    for (const { nextDue } of this.subscribers) {
      let seconds = 0;
      try {
        seconds = nextDue ? nextDue() : 0;
      } catch (error) {
        this.log.error("Tick listener threw", error);
      }
      // A subscriber that cannot tell is ticked at the frame rate rather than forgotten.
      if (Number.isNaN(seconds)) seconds = 0;
      due = Math.min(due, Math.max(0, seconds));
    }
    return due;
  }
}
