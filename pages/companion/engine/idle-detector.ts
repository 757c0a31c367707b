// Notices when the user has left the computer alone: no cursor movement, no input the
// display server saw (keys included) and no interaction with the character for a while.
import type { Point } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { WallClock } from "./behaviour-ports";

export const IDLE_THRESHOLD_SECONDS = 600;
/** Sensor jitter stays within this many pixels (|dx| + |dy|) and is not activity. */
const CURSOR_JITTER = 2;
/** Idleness is counted in minutes, so the display server is asked only this often. */
export const INPUT_IDLE_POLL_MS = 5_000;

/**
 * Seconds since the display server last saw any input, or null where it cannot tell
 * (then the cursor alone shows presence).
 */
export type InputIdleSource = () => Promise<number | null>;

/**
 * One reader of the input idle time for every watcher: an answer younger than `maxAgeMs`
 * is handed out again, aged by the time since, and a read under way is shared, so two
 * watchers cost the display server one call.
 */
export function sharedInputIdle(
  read: InputIdleSource,
  now: WallClock,
  maxAgeMs = INPUT_IDLE_POLL_MS,
): InputIdleSource {
  let last: { at: number; seconds: number | null } | null = null;
  let reading: Promise<number | null> | null = null;
  return () => {
    const at = now();
    // Either way round: a wall clock set back must not keep an old answer alive.
    if (last && at >= last.at && at - last.at < maxAgeMs) {
      const { seconds } = last;
      return Promise.resolve(seconds === null ? null : seconds + (at - last.at) / 1000);
    }
    reading ??= Promise.resolve()
      .then(read)
      .then((seconds) => {
        last = { at, seconds };
        return seconds;
      })
      .finally(() => {
        reading = null;
      });
    return reading;
  };
}

export class IdleDetector {
  private lastActivity: number;
  /** Where the cursor was when it last counted as moved (or was first seen). */
  private anchor: Point | null = null;
  private idle = false;
  private inputAskedAt: number | null = null;
  private inputAsking = false;
  private inputUnavailable = false;
  private inputFailureLogged = false;

  /** `log` is tagged "STATE". Without `inputIdle` only the cursor and the character count. */
  constructor(
    private readonly now: WallClock,
    private readonly log: PageLogger,
    private readonly thresholdSeconds = IDLE_THRESHOLD_SECONDS,
    private readonly inputIdle: InputIdleSource | null = null,
  ) {
    this.lastActivity = now();
  }

  get isIdle(): boolean {
    return this.idle;
  }

  get idleForSeconds(): number {
    return Math.max(0, (this.now() - this.lastActivity) / 1000);
  }

  /** Seconds until the user counts as away; infinite once they do (only activity ends it). */
  secondsUntilIdle(): number {
    if (this.idle) return Number.POSITIVE_INFINITY;
    return Math.max(0, this.thresholdSeconds - this.idleForSeconds);
  }

  observeCursor(point: Point): void {
    if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return;
    const anchor = this.anchor;
    // Measured from the last counted position, so a slow steady drift adds up to activity.
    if (anchor && Math.abs(point.x - anchor.x) + Math.abs(point.y - anchor.y) <= CURSOR_JITTER)
      return;
    this.anchor = { x: point.x, y: point.y };
    if (anchor) this.markActive();
  }

  /** A return from idleness is reported by the next `update()`. */
  markActive(): void {
    this.lastActivity = this.now();
  }

  /** The display server saw input `seconds` ago; null: it cannot tell, so stop asking. */
  observeInputIdle(seconds: number | null): void {
    if (seconds === null) {
      if (this.inputUnavailable) return;
      this.inputUnavailable = true;
      this.log.warn(
        "The display server does not report input idle time; only the cursor shows presence",
      );
      return;
    }
    if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds < 0) return;
    this.lastActivity = Math.max(this.lastActivity, this.now() - seconds * 1000);
  }

  /**
   * True when idleness changed since the last report. Also asks the display server for its
   * input idle time when due; the answer counts from the next update.
   */
  update(): boolean {
    this.askInputIdle();
    const idle = this.idleForSeconds >= this.thresholdSeconds;
    if (idle === this.idle) return false;
    this.idle = idle;
    this.log.debug(idle ? "User appears to be away" : "User is back");
    return true;
  }

  private askInputIdle(): void {
    if (!this.inputIdle || this.inputUnavailable || this.inputAsking) return;
    const now = this.now();
    // Either way round: a wall clock set back must not stop the asking.
    if (this.inputAskedAt !== null && Math.abs(now - this.inputAskedAt) < INPUT_IDLE_POLL_MS)
      return;
    this.inputAskedAt = now;
    this.inputAsking = true;
    const read = this.inputIdle;
    // A reader that throws counts as a failed call.
    Promise.resolve()
      .then(read)
      .then(
        (seconds) => this.observeInputIdle(seconds),
        (error: unknown) => {
          if (this.inputFailureLogged) return;
          this.inputFailureLogged = true;
          this.log.warn("Could not read the input idle time", error);
        },
      )
      .finally(() => {
        this.inputAsking = false;
      });
  }
}
