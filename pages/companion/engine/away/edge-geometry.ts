// Where the floor of a work area ends for a character of a given size, and the spots
// near those ends that every way of leaving and entering the screen walks between.
import type { Rect, Size } from "../../../shared/geometry";

export type EdgeSide = "left" | "right";

/** A picture shifted sideways inside its box (in character widths) and tilted (degrees). */
export interface EntranceEffect {
  /** Negative to the left. */
  readonly offset: number;
  /** Degrees, about the bottom centre; positive is clockwise. */
  readonly tilt: number;
}

/** How far inside an edge the character stands before it steps out or after it steps in. */
export const MAX_INSET = 18;

export interface EdgeGeometry {
  /** The left end of the floor: the box's x when it touches the work area's left side. */
  readonly x0: number;
  /** The right end of the floor; never left of x0, even on a floor narrower than the box. */
  readonly x1: number;
  /** 18 px, or half the floor span when that is shorter. */
  readonly inset: number;
  /** The box's y when it stands on the bottom of the work area. */
  readonly floorY: number;
  edgeX(side: EdgeSide): number;
  /** The spot `inset` inside the edge of `side`. */
  insetX(side: EdgeSide): number;
}

export function edgeGeometry(workArea: Rect, size: Size): EdgeGeometry {
  const x0 = workArea.x;
  const x1 = Math.max(x0, workArea.x + workArea.width - size.width);
  const inset = Math.min(MAX_INSET, Math.max(0, (x1 - x0) / 2));
  const floorY = workArea.y + Math.max(0, workArea.height - size.height);
  return {
    x0,
    x1,
    inset,
    floorY,
    edgeX: (side) => (side === "left" ? x0 : x1),
    insetX: (side) => (side === "left" ? x0 + inset : x1 - inset),
  };
}

/** -1 for the left side, +1 for the right: the outward direction. */
export const outward = (side: EdgeSide): -1 | 1 => (side === "left" ? -1 : 1);

/** The peek tilt leans the head in toward the screen: clockwise at the left edge. */
export const peekTilt = (side: EdgeSide): number => (side === "left" ? 10 : -10);

/** h² × (3 − 2h), with h held to 0 .. 1. */
export function smoothstep(h: number): number {
  const t = Math.min(1, Math.max(0, h));
  return t * t * (3 - 2 * t);
}

/** The floor end closer to `x`; a character exactly in the middle takes the left. */
export function nearerSide(x: number, geometry: EdgeGeometry): EdgeSide {
  return x - geometry.x0 <= geometry.x1 - x ? "left" : "right";
}

/**
 * The side of the work area's horizontal middle that `x` lies on (at the middle: left).
 * Stepping out decides by this alone, since it is asked before the box size is known.
 */
export function sideOfMiddle(x: number, workArea: Rect): EdgeSide {
  return x <= workArea.x + workArea.width / 2 ? "left" : "right";
}

/** `from` at progress 0, `to` at 1. */
export const lerp = (from: number, to: number, progress: number): number =>
  from + (to - from) * progress;

/** An effect without negative zeros, so equal effects compare equal. */
export const entranceEffect = (offset: number, tilt = 0): EntranceEffect => ({
  offset: offset + 0,
  tilt: tilt + 0,
});

// How much of the character is behind the edge, as a fraction of its width, while it
// slides out or peeks in. Time is seconds since the stage began.
const HIDE_SLIDE_SECONDS = 0.35;
/** A peek shows this fraction of the character... */
const PEEK_SHOWN = 0.48;
/** ...slid in over this long, then held. */
const PEEK_SLIDE_SECONDS = 0.65;
/** Walking in, the rest slides out from behind the edge over this long. */
const ENTER_SLIDE_SECONDS = 0.45;

export const hiddenWhileHiding = (seconds: number): number =>
  Math.min(1, seconds / HIDE_SLIDE_SECONDS);
export const hiddenWhilePeeking = (seconds: number): number =>
  1 - PEEK_SHOWN * Math.min(1, seconds / PEEK_SLIDE_SECONDS);
export const hiddenWhileEntering = (seconds: number): number =>
  (1 - PEEK_SHOWN) * Math.max(0, 1 - seconds / ENTER_SLIDE_SECONDS);
