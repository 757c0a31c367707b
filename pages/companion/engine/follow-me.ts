// In follow-me mode the character moves to the display the user works on, once the
// pointer has stayed there long enough that it is not just passing through.
import type { Display } from "../../shared/displays/display-manager";
import type { Point } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";

/** Seconds the pointer must stay on another display before the character follows. */
export const FOLLOW_ME_DWELL_SECONDS = 3;
/** Absorbs rounding in summed tick deltas so the dwell never ends one tick late. */
const EPSILON = 0.000001;

export class FollowMeWatcher {
  private candidateId: string | null = null;
  private elapsed = 0;

  /** `locate` finds the display under a logical point; `log` is tagged "DISPLAY". */
  constructor(
    private readonly locate: (p: Point) => Display | null,
    private readonly log: PageLogger,
  ) {}

  /** The display the pointer has been waiting on, if any. */
  get candidate(): string | null {
    return this.candidateId;
  }

  /**
   * Counts the time the pointer spends on a display other than `current`; answers that
   * display once it has stayed there for the dwell, else null. A tick without a known
   * pointer position changes nothing.
   */
  update(deltaSeconds: number, cursor: Point | null, current: Display): Display | null {
    if (cursor === null || !Number.isFinite(deltaSeconds) || deltaSeconds < 0) return null;
    const under = this.locate(cursor);
    if (!under || under.id === current.id) {
      this.reset();
      return null;
    }
    if (under.id !== this.candidateId) {
      this.candidateId = under.id;
      this.elapsed = 0;
    }
    this.elapsed += deltaSeconds;
    if (this.elapsed < FOLLOW_ME_DWELL_SECONDS - EPSILON) return null;
    this.log.info(`User has moved to "${under.name}"`);
    this.reset();
    return under;
  }

  /** Seconds until the pointer's stay on another display is long enough; infinite without one. */
  secondsToFollow(): number {
    if (this.candidateId === null) return Number.POSITIVE_INFINITY;
    return Math.max(0, FOLLOW_ME_DWELL_SECONDS - this.elapsed);
  }

  reset(): void {
    this.candidateId = null;
    this.elapsed = 0;
  }
}
