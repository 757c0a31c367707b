// The overlay view's styles for the hitbox element and the entrance effect.
import type { CSSProperties } from "react";
import type { EntranceEffect, HitboxFractions } from "../engine/overlay-geometry";

/** The hitbox as percentages of the character's box; never mirrored with the picture. */
export function hitboxStyle(hitbox: HitboxFractions): CSSProperties {
  const percent = (fraction: number) => `${fraction * 100}%`;
  return {
    left: percent(hitbox.x),
    top: percent(hitbox.y),
    width: percent(hitbox.width),
    height: percent(hitbox.height),
  };
}

/** The inner picture's shift and tilt while an entrance effect runs. */
export function entranceTransform(
  effect: EntranceEffect | null,
  width: number,
): string | undefined {
  if (!effect) return undefined;
  return `translateX(${effect.offset * width}px) rotate(${effect.tilt}deg)`;
}
