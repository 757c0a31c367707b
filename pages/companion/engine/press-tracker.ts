// Tells a click from a drag on the hitbox: a press whose pointer wandered more than a
// few pixels from where it went down is not a click.
import type { Point } from "../../shared/geometry";

export const PRESS_MOVE_THRESHOLD = 4;

export class PressTracker {
  private origin: Point | null = null;
  private wandered = false;

  press(point: Point): void {
    this.origin = point;
    this.wandered = false;
  }

  /** Once moved, a press stays moved until it is released. */
  move(point: Point): void {
    if (!this.origin || this.wandered) return;
    this.wandered =
      Math.abs(point.x - this.origin.x) > PRESS_MOVE_THRESHOLD ||
      Math.abs(point.y - this.origin.y) > PRESS_MOVE_THRESHOLD;
  }

  /** Ends the press; whether it moved beyond the threshold, or null without a press. */
  release(): boolean | null {
    if (!this.origin) return null;
    const moved = this.wandered;
    this.origin = null;
    this.wandered = false;
    return moved;
  }

  get pressed(): boolean {
    return this.origin !== null;
  }
}
