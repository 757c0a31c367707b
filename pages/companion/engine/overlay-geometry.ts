// Where things sit in the companion window: where the bubble goes and how big it is,
// what text it shows, and where the hitbox is.
import type { CharacterManifest } from "../../shared/characters/manifest";
import type { Point, Rect, Size } from "../../shared/geometry";
import { BUBBLE_WIDTH, type CompanionLayout } from "./window-layout";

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

/**
 * The hitbox in the window's logical pixels, from where the character's box sits (`at`),
 * its size and the manifest's fractions. An entrance shifts and tilts it with the picture
 * (about the box's bottom centre) and clips it at the box, as the core draws the picture;
 * a tilted hitbox takes its bounding box. Whole pixels, rounded outwards; null when
 * nothing of it is left inside the box.
 */
export function hitboxInWindow(
  at: Point,
  size: Size,
  hitbox: HitboxFractions,
  entrance: EntranceEffect | null = null,
): Rect | null {
  let left = at.x + hitbox.x * size.width;
  let top = at.y + hitbox.y * size.height;
  let right = left + hitbox.width * size.width;
  let bottom = top + hitbox.height * size.height;
  if (entrance) {
    const shift = entrance.offset * size.width;
    const pivotX = at.x + size.width / 2;
    const pivotY = at.y + size.height;
    const angle = (entrance.tilt * Math.PI) / 180;
    const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
    const xs: number[] = [];
    const ys: number[] = [];
    for (const [x, y] of [
      [left, top],
      [right, top],
      [left, bottom],
      [right, bottom],
    ]) {
      const dx = x - pivotX;
      const dy = y - pivotY;
      xs.push(pivotX + shift + dx * cos - dy * sin);
      ys.push(pivotY + dx * sin + dy * cos);
    }
    left = Math.max(Math.min(...xs), at.x);
    top = Math.max(Math.min(...ys), at.y);
    right = Math.min(Math.max(...xs), at.x + size.width);
    bottom = Math.min(Math.max(...ys), at.y + size.height);
  }
  const x = Math.floor(left);
  const y = Math.floor(top);
  const width = Math.ceil(right) - x;
  const height = Math.ceil(bottom) - y;
  if (!(right > left && bottom > top)) return null;
  return { x, y, width, height };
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
