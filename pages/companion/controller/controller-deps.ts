// Everything the companion controller takes from the outside world, so tests can hand
// in fakes for the clock, randomness, timers, the core and image decoding.
import type { Bridge } from "../../shared/bridge";
import type { FetchLike } from "../../shared/characters/load-character";
import type { DatabaseSource } from "../../shared/db/connection";
import type { LogScope, PageLogger } from "../../shared/logger";
import type { ImageDecoder } from "../engine/frame-cache";
import type { NextDue, TickListener } from "../engine/frame-clock";
import type { IntervalTimer } from "../engine/layout-watcher";
import type { SoundLoader } from "../reminders/sound-player";

/** The part of the frame clock the controller drives. */
export interface TickSource {
  /** `nextDue`: seconds until the subscriber next needs a tick (infinite: only when woken). */
  subscribe(listener: TickListener, nextDue?: NextDue): () => void;
  /** Something changed outside a tick: tick soon. */
  wake(): void;
  setMaxFps(fps: number): void;
  setPaused(paused: boolean): void;
}

/**
 * The same timers, each callback followed by a wake of the clock: whatever a timer does
 * (a click counted, a reminder check, a pose snoozed) is seen by the next tick.
 */
export function wakingTimer(timer: IntervalTimer, wake: () => void): IntervalTimer {
  return {
    setInterval: (callback, ms) =>
      timer.setInterval(() => {
        try {
          callback();
        } finally {
          wake();
        }
      }, ms),
    clearInterval: (id) => timer.clearInterval(id),
  };
}

export interface ControllerDeps {
  readonly bridge: Pick<
    Bridge,
    | "invoke"
    | "listen"
    | "emit"
    | "window"
    | "monitors"
    | "primaryMonitor"
    | "cursorPosition"
    | "watchCursor"
  >;
  /** Wall-clock milliseconds. */
  readonly now: () => number;
  /** Milliseconds on a clock nobody sets (`performance.now`): tells a set wall clock from time passing. */
  readonly monotonic: () => number;
  /** Uniform in [0, 1). */
  readonly random: () => number;
  readonly delay: (ms: number) => Promise<void>;
  /** Notes a start-up step for the start-up benchmark. */
  readonly mark?: (name: string) => void;
  readonly timer: IntervalTimer;
  readonly clock: TickSource;
  readonly decode: ImageDecoder<unknown>;
  /** Fetches and decodes a sound; the page plays them through Web Audio. */
  readonly sound: SoundLoader;
  readonly fetch: FetchLike;
  readonly database: DatabaseSource;
  readonly logger: (scope: LogScope) => PageLogger;
}
