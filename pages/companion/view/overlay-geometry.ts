// The overlay's numbers, apart from React so they can be checked without a DOM:
// where the bubble goes and how big it is, how the hitbox is placed and shifted, and
// what text the bubble shows.
import type { CSSProperties } from "react";
import type { CharacterManifest } from "../../shared/characters/manifest";
import { BUBBLE_WIDTH, type CompanionLayout } from "../engine/window-layout";

export type HitboxFractions = CharacterManifest["hitbox"];

/** The entrance effect of a character stepping in from behind a screen edge. */
export interface EntranceEffect {
  /** Horizontal shift as a fraction of the character's width. */
  readonly offset: number;
  /** Tilt in degrees about the bottom centre. */
  readonly tilt: number;
}

export interface BubbleBox {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  /** Reaches down to the speaker's head; the body sits at its bottom. */
  readonly height: number;
  /** The tail point, relative to the bubble's left edge. */
  readonly tailX: number;
}

export function bubbleBox(layout: CompanionLayout): BubbleBox | null {
  const { bubble } = layout;
  if (!bubble) return null;
  const duo = layout.kind === "duo";
  return {
    left: bubble.x,
    top: bubble.y,
    width: duo
      ? Math.min(BUBBLE_WIDTH, layout.windowSize.width - bubble.x)
      : layout.windowSize.width,
    height: duo
      ? Math.min(layout.characterOffset.y, layout.partnerOffset.y) - bubble.y
      : layout.characterOffset.y - bubble.y,
    tailX: layout.tailX - bubble.x,
  };
}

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

/**
 * A bubble never shows more than three lines; the style sheet cuts the lines and adds
 * the ellipsis. Here runs of white space fold into one blank (a message with line breaks
 * would otherwise spend its lines on them) and runaway text is cut at a word, so that a
 * huge message costs no layout work.
 */
export const MAX_BUBBLE_CHARS = 200;

export function bubbleDisplayText(text: string | null | undefined): string {
  const folded = (text ?? "").replace(/\s+/g, " ").trim();
  if (folded.length <= MAX_BUBBLE_CHARS) return folded;
  const head = folded.slice(0, MAX_BUBBLE_CHARS);
  const lastBlank = head.lastIndexOf(" ");
  let cut = lastBlank > MAX_BUBBLE_CHARS / 2 ? head.slice(0, lastBlank) : head;
  // Never leave half of a surrogate pair (an emoji) before the ellipsis.
  if (/[\uD800-\uDBFF]$/.test(cut)) cut = cut.slice(0, -1);
  return `${cut.trimEnd()}…`;
}
