// Notices when the user has left the computer alone: no cursor movement and no
// interaction with the character for a while.
import type { Point } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { WallClock } from "./behaviour-ports";

export const IDLE_THRESHOLD_SECONDS = 600;
/** Sensor jitter stays within this many pixels (|dx| + |dy|) and is not activity. */
const CURSOR_JITTER = 2;

export class IdleDetector {
  private lastActivity: number;
  /** Where the cursor was when it last counted as moved (or was first seen). */
  private anchor: Point | null = null;
  private idle = false;

  /** `log` is tagged "STATE". */
  constructor(
    private readonly now: WallClock,
    private readonly log: PageLogger,
    private readonly thresholdSeconds = IDLE_THRESHOLD_SECONDS,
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

  /** True when idleness changed since the last report. */
  update(): boolean {
    const idle = this.idleForSeconds >= this.thresholdSeconds;
    if (idle === this.idle) return false;
    this.idle = idle;
    this.log.debug(idle ? "User appears to be away" : "User is back");
    return true;
  }
}
