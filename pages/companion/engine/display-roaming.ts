// In roam mode the character now and then sets off for a neighbouring display on its own.
import type { DisplayLink } from "./display-topology";
import type { MovementMode } from "./movement";

/** Seconds between chances to roam. */
export const ROAM_CHECK_SECONDS = 25;
/** Chance that a check sends the character off. */
export const ROAM_CHANCE = 0.35;
/** Absorbs rounding in summed tick deltas so a check never comes one tick late. */
const EPSILON = 0.000001;

export interface RoamState {
  /** Roam mode is on, transitions are allowed and at least two displays exist. */
  readonly enabled: boolean;
  readonly movementMode: MovementMode;
  /** The links from the current display. */
  readonly links: readonly DisplayLink[];
}

export class DisplayRoaming {
  private elapsed = 0;

  /** `random` is uniform in [0, 1). */
  constructor(private readonly random: () => number) {}

  /** Seconds counted towards the next check. */
  get sinceCheck(): number {
    return this.elapsed;
  }

  /**
   * Counts time while enabled; at each check, an idle character sets off with the roam
   * chance along one of the links, picked uniformly. Answers the link to travel, or null.
   */
  update(deltaSeconds: number, state: RoamState): DisplayLink | null {
    if (!state.enabled || !Number.isFinite(deltaSeconds) || deltaSeconds < 0) return null;
    this.elapsed += deltaSeconds;
    if (this.elapsed < ROAM_CHECK_SECONDS - EPSILON) return null;
    this.elapsed = 0;
    if (state.movementMode !== "idle" || state.links.length === 0) return null;
    if (this.random() >= ROAM_CHANCE) return null;
    const index = Math.min(Math.floor(this.random() * state.links.length), state.links.length - 1);
    return state.links[index];
  }

  /** Seconds of enabled time until the next check. */
  secondsToNextCheck(): number {
    return Math.max(0, ROAM_CHECK_SECONDS - this.elapsed);
  }

  reset(): void {
    this.elapsed = 0;
  }
}
