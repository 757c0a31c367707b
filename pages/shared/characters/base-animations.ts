// The twelve base animations every character can play, and how a pack that lacks
// some of them borrows from the ones it has.
import type { AnimationEntry, AnimationMap } from "./animation-entry";

export const BASE_ANIMATION_NAMES = [
  "idle",
  "walk",
  "jump",
  "fall",
  "land",
  "happy",
  "surprised",
  "dragged",
  "wave",
  "drink",
  "sleep",
  "wake",
] as const;

export type BaseAnimationName = (typeof BASE_ANIMATION_NAMES)[number];

/** First present wins; `idle` borrows from nothing because it is required. */
export const BASE_FALLBACKS: Readonly<Record<BaseAnimationName, readonly BaseAnimationName[]>> = {
  idle: [],
  walk: ["idle"],
  jump: ["happy", "idle"],
  fall: ["surprised", "idle"],
  land: ["idle"],
  happy: ["idle"],
  surprised: ["happy", "idle"],
  dragged: ["surprised", "idle"],
  wave: ["happy", "idle"],
  drink: ["happy", "idle"],
  sleep: ["idle"],
  wake: ["sleep", "idle"],
};

export const ONE_SHOT_BASE_NAMES: readonly BaseAnimationName[] = ["jump", "land", "wake"];

/** A single held frame of a one-shot plays at this rate, i.e. for half a second. */
const ONE_SHOT_STILL_FPS = 2;

export function isBaseAnimationName(name: string): name is BaseAnimationName {
  return (BASE_ANIMATION_NAMES as readonly string[]).includes(name);
}

/**
 * Fills every base name that can be filled from the given entries, or gives
 * undefined when there is no usable `idle`. Only base names appear in the result.
 */
export function completeBaseAnimations(
  entries: Readonly<Record<string, AnimationEntry | undefined>>,
): AnimationMap | undefined {
  const present = new Map<BaseAnimationName, AnimationEntry>();
  for (const name of BASE_ANIMATION_NAMES) {
    const entry = Object.hasOwn(entries, name) ? entries[name] : undefined;
    if (entry && entry.frames.length > 0) present.set(name, entry);
  }
  if (!present.has("idle")) return undefined;

  const result: [string, AnimationEntry][] = [];
  for (const name of BASE_ANIMATION_NAMES) {
    const source =
      present.get(name) ??
      BASE_FALLBACKS[name].map((fallback) => present.get(fallback)).find((entry) => entry);
    if (!source) continue;
    const oneShot = ONE_SHOT_BASE_NAMES.includes(name);
    result.push([
      name,
      {
        format: "png-sequence",
        fps: oneShot && source.frames.length === 1 ? ONE_SHOT_STILL_FPS : source.fps,
        loop: !oneShot,
        frames: [...source.frames],
      },
    ]);
  }
  return Object.fromEntries(result);
}

/**
 * Turns one still image per base name into animations, or gives undefined when no
 * `idle` image is among them. Keys that are not base names are ignored.
 */
export function buildStillAnimations(
  stills: Readonly<Record<string, string | undefined>>,
): AnimationMap | undefined {
  const entries: Record<string, AnimationEntry> = {};
  for (const name of BASE_ANIMATION_NAMES) {
    const path = Object.hasOwn(stills, name) ? stills[name] : undefined;
    if (typeof path === "string" && path.length > 0) {
      entries[name] = { format: "png-sequence", fps: 1, loop: true, frames: [path] };
    }
  }
  return completeBaseAnimations(entries);
}
