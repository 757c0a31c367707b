// Where the companion window goes and what sits inside it. The window is never larger
// than what it shows: the character, a bubble above it, or both characters of a visit.
// Plain arithmetic, recomputed every tick.
import { clamp } from "../../shared/clamp";
import type { Point, Rect, Size } from "../../shared/geometry";

export const BUBBLE_WIDTH = 240;
export const BUBBLE_HEIGHT = 76;
export const BUBBLE_GAP = 40;
/** The band above the character that holds the bubble and its tail. */
export const BUBBLE_BLOCK = BUBBLE_HEIGHT + BUBBLE_GAP;
/** What a row of buttons under the bubble's text adds to the band (gap and button). */
export const BUBBLE_ACTIONS_HEIGHT = 32;

/** "right": the bubble grows rightward from the speaker; "left": leftward. */
export type BubbleSide = "left" | "right";

export interface BubblePlacement {
  readonly x: number;
  readonly y: number;
  readonly side: BubbleSide;
}

export interface SingleLayout {
  readonly kind: "single";
  readonly windowSize: Size;
  /** The character's box inside the window. */
  readonly characterOffset: Point;
  readonly bubble: BubblePlacement | null;
  /** Where, inside the window, the bubble's tail points. */
  readonly tailX: number;
}

export type Speaker = "main" | "partner";

export interface DuoLayout extends Omit<SingleLayout, "kind"> {
  readonly kind: "duo";
  readonly partnerOffset: Point;
  readonly speaker: Speaker;
}

export type CompanionLayout = SingleLayout | DuoLayout;

/** Origin in logical desktop pixels; rounded to whole pixels before use. */
export interface WindowFrame {
  readonly origin: Point;
  readonly size: Size;
}

/** A character on screen: its box size and its logical position. */
export interface Figure {
  readonly size: Size;
  readonly position: Point;
}

export function layoutSingle(
  size: Size,
  position: Point,
  workArea: Rect,
  bubbleVisible: boolean,
  /** The bubble has a row of buttons, which the band grows to hold. */
  bubbleActions = false,
): SingleLayout {
  if (!bubbleVisible) {
    return {
      kind: "single",
      windowSize: { width: size.width, height: size.height },
      characterOffset: { x: 0, y: 0 },
      bubble: null,
      tailX: size.width / 2,
    };
  }
  const width = Math.max(size.width, BUBBLE_WIDTH);
  // Near the right edge the bubble grows leftward from the character's right edge.
  const side: BubbleSide =
    position.x + BUBBLE_WIDTH > workArea.x + workArea.width ? "left" : "right";
  const offsetX = side === "left" ? width - size.width : 0;
  const block = BUBBLE_BLOCK + (bubbleActions ? BUBBLE_ACTIONS_HEIGHT : 0);
  return {
    kind: "single",
    windowSize: { width, height: block + size.height },
    characterOffset: { x: offsetX, y: block },
    bubble: { x: 0, y: 0, side },
    tailX: offsetX + size.width / 2,
  };
}

export function layoutDuo(
  main: Figure,
  partner: Figure,
  workArea: Rect,
  bubbleVisible: boolean,
  speaker: Speaker,
): DuoLayout {
  const left = Math.min(main.position.x, partner.position.x);
  const top = Math.min(main.position.y, partner.position.y);
  const right = Math.max(
    main.position.x + main.size.width,
    partner.position.x + partner.size.width,
  );
  const bottom = Math.max(
    main.position.y + main.size.height,
    partner.position.y + partner.size.height,
  );
  const unionWidth = right - left;
  const unionHeight = bottom - top;
  const speakerFigure = speaker === "main" ? main : partner;

  if (!bubbleVisible) {
    const partnerOffset = { x: partner.position.x - left, y: partner.position.y - top };
    const characterOffset = { x: main.position.x - left, y: main.position.y - top };
    const speakerOffset = speaker === "main" ? characterOffset : partnerOffset;
    return {
      kind: "duo",
      windowSize: { width: unionWidth, height: unionHeight },
      characterOffset,
      partnerOffset,
      bubble: null,
      tailX: speakerOffset.x + speakerFigure.size.width / 2,
      speaker,
    };
  }

  const width = Math.max(unionWidth, BUBBLE_WIDTH);
  // A bubble wider than the pair is centred over it, but kept on the work area.
  const windowLeft =
    width > unionWidth
      ? clamp(left - (width - unionWidth) / 2, workArea.x, workArea.x + workArea.width - width)
      : left;
  const windowTop = top - BUBBLE_BLOCK;
  const characterOffset = { x: main.position.x - windowLeft, y: main.position.y - windowTop };
  const partnerOffset = { x: partner.position.x - windowLeft, y: partner.position.y - windowTop };
  const speakerOffset = speaker === "main" ? characterOffset : partnerOffset;
  const tailX = speakerOffset.x + speakerFigure.size.width / 2;
  const bubbleX = clamp(tailX - BUBBLE_WIDTH / 2, 0, width - BUBBLE_WIDTH);
  return {
    kind: "duo",
    windowSize: { width, height: BUBBLE_BLOCK + unionHeight },
    characterOffset,
    partnerOffset,
    // Tail in the bubble's left half: the bubble reaches rightward from the speaker.
    bubble: { x: bubbleX, y: 0, side: tailX - bubbleX <= BUBBLE_WIDTH / 2 ? "right" : "left" },
    tailX,
    speaker,
  };
}

/**
 * The window's origin for a layout, kept on the work area (a window larger than the
 * work area is pinned to its left or top edge). Rounded, because the window can only
 * stand on whole pixels and the drawn character must match the hit-tested one.
 */
export function windowOrigin(layout: CompanionLayout, mainPosition: Point, workArea: Rect): Point {
  const { windowSize, characterOffset } = layout;
  return {
    x: clamp(
      Math.round(mainPosition.x - characterOffset.x),
      workArea.x,
      workArea.x + workArea.width - Math.round(windowSize.width),
    ),
    y: clamp(
      Math.round(mainPosition.y - characterOffset.y),
      workArea.y,
      workArea.y + workArea.height - Math.round(windowSize.height),
    ),
  };
}

/** Where the main character is actually drawn on screen; the hitbox follows it. */
export function characterRect(layout: CompanionLayout, origin: Point, size: Size): Rect {
  return {
    x: origin.x + layout.characterOffset.x,
    y: origin.y + layout.characterOffset.y,
    width: size.width,
    height: size.height,
  };
}

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

/** Value equality, so a caller can keep the previous layout object and spare the view a render. */
export function sameLayout(a: CompanionLayout, b: CompanionLayout): boolean {
  if (a === b) return true;
  if (
    a.kind !== b.kind ||
    a.windowSize.width !== b.windowSize.width ||
    a.windowSize.height !== b.windowSize.height ||
    !samePoint(a.characterOffset, b.characterOffset) ||
    a.tailX !== b.tailX
  ) {
    return false;
  }
  if (a.bubble === null || b.bubble === null) {
    if (a.bubble !== b.bubble) return false;
  } else if (!samePoint(a.bubble, b.bubble) || a.bubble.side !== b.bubble.side) {
    return false;
  }
  if (a.kind === "duo" && b.kind === "duo") {
    return a.speaker === b.speaker && samePoint(a.partnerOffset, b.partnerOffset);
  }
  return true;
}
