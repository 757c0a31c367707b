// How often the character acts on its own: the chance that a decision becomes a pose,
// and how long it waits between decisions.
import { WANDER_MAX_PAUSE, WANDER_MIN_PAUSE } from "./wanderer";

export const INTENSITIES = ["low", "normal", "active", "adaptive"] as const;
export type Intensity = (typeof INTENSITIES)[number];
/** What "adaptive" resolves to at any moment. */
export type EffectiveIntensity = Exclude<Intensity, "adaptive">;

export interface IntensityProfile {
  readonly poseChance: number;
  readonly pauseMultiplier: number;
}

export const INTENSITY_PROFILES: Readonly<Record<EffectiveIntensity, IntensityProfile>> =
  Object.freeze({
    low: Object.freeze({ poseChance: 0.15, pauseMultiplier: 4.5 }),
    normal: Object.freeze({ poseChance: 0.45, pauseMultiplier: 1 }),
    active: Object.freeze({ poseChance: 0.65, pauseMultiplier: 0.6 }),
  });

export const ADAPTIVE_START: EffectiveIntensity = "normal";
/** Seconds between adaptive switches, and between adaptive pose opportunities. */
export const ADAPTIVE_MIN_PERIOD = 120;
export const ADAPTIVE_MAX_PERIOD = 240;

export function isIntensity(value: unknown): value is Intensity {
  return typeof value === "string" && (INTENSITIES as readonly string[]).includes(value);
}

/** Seconds, the range of the engine's pause between decisions. */
export function pauseRange(intensity: EffectiveIntensity): { min: number; max: number } {
  const m = INTENSITY_PROFILES[intensity].pauseMultiplier;
  return { min: WANDER_MIN_PAUSE * m, max: WANDER_MAX_PAUSE * m };
}

/** The two intensities an adaptive switch can move to from `current`, in table order. */
export function otherIntensities(
  current: EffectiveIntensity,
): [EffectiveIntensity, EffectiveIntensity] {
  const others = (["low", "normal", "active"] as const).filter((i) => i !== current);
  return [others[0], others[1]];
}
