// The page's single heartbeat: calls every subscriber once per display frame with
// the elapsed time in seconds, at most `maxFps` times a second.
import type { PageLogger } from "../../shared/logger";

/** Where display frames come from; tests step a fake one by hand. */
export interface FrameScheduler {
  /** Calls back once at the next display frame with its time stamp in milliseconds. */
  requestFrame(callback: (timestamp: number) => void): number;
  cancelFrame(id: number): void;
  /** Milliseconds on the same time line as the frame time stamps. */
  now(): number;
}

export type TickListener = (deltaSeconds: number) => void;

/** The only place that touches requestAnimationFrame. */
export function animationFrameScheduler(win: Window = window): FrameScheduler {
  return {
    requestFrame: (callback) => win.requestAnimationFrame(callback),
    cancelFrame: (id) => win.cancelAnimationFrame(id),
    now: () => win.performance.now(),
  };
}

export const DEFAULT_MAX_FPS = 60;
const MIN_FPS = 1;
const UNCAPPED_FPS = 240;
/** A stalled or throttled page must not make characters jump far ahead. */
const MAX_DELTA_SECONDS = 0.1;
const STALL_WARNING_MS = 900;
/** Three 10 ms frames sum to a hair under 0.9 / 30 in floating point yet must make a tick. */
const EPSILON = 0.000001;

export class FrameClock {
  private readonly listeners = new Set<TickListener>();
  private running = false;
  private paused = false;
  private pendingFrame: number | undefined;
  private previous = 0;
  private accumulator = 0;
  private minFrameSeconds = 0;

  /** `log` is tagged "ANIM". */
  constructor(
    private readonly scheduler: FrameScheduler,
    private readonly log: PageLogger,
  ) {
    this.setMaxFps(DEFAULT_MAX_FPS);
  }

  get isRunning(): boolean {
    return this.running;
  }

  /** Starts the clock with its first listener and stops it with its last. */
  subscribe(listener: TickListener): () => void {
    this.listeners.add(listener);
    this.start();
    return () => {
      if (this.listeners.delete(listener) && this.listeners.size === 0) this.stop();
    };
  }

  setMaxFps(fps: number): void {
    if (Number.isNaN(fps)) return;
    const clamped = Math.min(UNCAPPED_FPS, Math.max(MIN_FPS, fps));
    this.minFrameSeconds = clamped >= UNCAPPED_FPS ? 0 : 0.9 / clamped;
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

  /** Stops and drops every listener. */
  dispose(): void {
    this.stop();
    this.listeners.clear();
  }

  private start(): void {
    if (this.running || this.paused || this.listeners.size === 0) return;
    this.running = true;
    this.previous = this.scheduler.now();
    this.accumulator = 0;
    this.requestNext();
  }

  private stop(): void {
    this.running = false;
    if (this.pendingFrame !== undefined) this.scheduler.cancelFrame(this.pendingFrame);
    this.pendingFrame = undefined;
  }

  private requestNext(): void {
    this.pendingFrame = this.scheduler.requestFrame((timestamp) => this.onFrame(timestamp));
  }

  private onFrame(timestamp: number): void {
    this.pendingFrame = undefined;
    if (!this.running) return;
    const gap = timestamp - this.previous;
    if (gap >= STALL_WARNING_MS) {
      this.log.warn(
        `Animation loop stalled for ${Math.round(gap)}ms; the webview is probably being throttled because the overlay is off-screen`,
      );
    }
    // A frame's time stamp may precede the moment the clock started.
    const delta = Math.min(Math.max(gap, 0) / 1000, MAX_DELTA_SECONDS);
    this.previous = timestamp;
    this.accumulator += delta;
    if (this.accumulator + EPSILON < this.minFrameSeconds) {
      this.requestNext();
      return;
    }
    const tick = this.accumulator;
    this.accumulator = 0;
    for (const listener of [...this.listeners]) {
      try {
        listener(tick);
      } catch (error) {
        this.log.error("Tick listener threw", error);
      }
    }
    // A listener may have stopped, paused or disposed the clock.
    if (this.running && this.pendingFrame === undefined) this.requestNext();
  }
}
