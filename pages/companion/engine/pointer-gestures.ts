// The two gestures that need memory across pointer events: a run of clicks (single,
// double, poke burst) and petting (rubbing the cursor back and forth). Times are
// wall-clock milliseconds handed in by the caller.
import type { TimeoutTimer } from "./cursor-tracker";

export const POKE_WINDOW_MS = 1800;
export const POKE_CLICKS = 3;

export type ClickOutcome = "poke-burst" | "double-click" | "pending";

/**
 * Holds a click back for the double-click window so that a second click can replace it;
 * a third click within the poke window is a burst instead of anything else.
 */
export class ClickSequence {
  private times: number[] = [];
  private lastClick: number | null = null;
  private pendingId: number | undefined;

  constructor(
    private readonly timer: TimeoutTimer,
    /** Called when a click's double-click window runs out without a second click. */
    private readonly onSingle: () => void,
  ) {}

  get hasPending(): boolean {
    return this.pendingId !== undefined;
  }

  register(now: number, doubleClickMs: number): ClickOutcome {
    this.times = this.times.filter((t) => now - t <= POKE_WINDOW_MS);
    this.times.push(now);
    const previous = this.lastClick;
    this.lastClick = now;
    if (this.times.length >= POKE_CLICKS) {
      this.times = [];
      this.cancelPending();
      return "poke-burst";
    }
    if (this.pendingId !== undefined) {
      if (previous !== null && now - previous <= doubleClickMs) {
        this.cancelPending();
        return "double-click";
      }
      // Its timer is late; the earlier click still happened on its own.
      this.cancelPending();
      this.onSingle();
    }
    this.pendingId = this.timer.setTimeout(() => {
      this.pendingId = undefined;
      this.onSingle();
    }, doubleClickMs);
    return "pending";
  }

  cancelPending(): void {
    if (this.pendingId === undefined) return;
    this.timer.clearTimeout(this.pendingId);
    this.pendingId = undefined;
  }

  reset(): void {
    this.cancelPending();
    this.times = [];
    this.lastClick = null;
  }
}

export const PET_STEP_PX = 3;
export const PET_REVERSALS = 3;
export const PET_WINDOW_MS = 1800;

/** Counts direction reversals of horizontal steps over the character. */
export class PettingDetector {
  private lastX: number | null = null;
  private lastDirection: -1 | 1 | null = null;
  private reversals: number[] = [];

  /** Feeds one cursor x; true when it completes a pet. */
  observe(x: number, now: number): boolean {
    let petted = false;
    if (this.lastX !== null && Math.abs(x - this.lastX) >= PET_STEP_PX) {
      const direction = x > this.lastX ? 1 : -1;
      if (this.lastDirection !== null && direction !== this.lastDirection) {
        this.reversals = this.reversals.filter((t) => now - t <= PET_WINDOW_MS);
        this.reversals.push(now);
        if (this.reversals.length >= PET_REVERSALS) {
          this.reversals = [];
          petted = true;
        }
      }
      this.lastDirection = direction;
    }
    // Smaller steps still move the reference, so slow drifting never adds up to a step.
    this.lastX = x;
    return petted;
  }

  reset(): void {
    this.lastX = null;
    this.lastDirection = null;
    this.reversals = [];
  }
}
