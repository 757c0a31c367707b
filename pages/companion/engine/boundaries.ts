// The rectangle the character lives in (the work area of its display) and the size of
// its box. Positions are the box's top-left corner in logical pixels.
import { clamp } from "../../shared/clamp";
import type { Point, Rect, Size } from "../../shared/geometry";

export const MIN_COMPANION_SIZE = 16;
export const MAX_COMPANION_SIZE = 2048;

/** One side of the companion's box: clamped to 16 .. 2048 and rounded; 16 when not a number. */
export function clampSize(value: number): number {
  if (!Number.isFinite(value)) return MIN_COMPANION_SIZE;
  return Math.round(clamp(value, MIN_COMPANION_SIZE, MAX_COMPANION_SIZE));
}

/**
 * The box of a character: frame size × the manifest's default scale × the user's scale
 * setting (1 until settings are read).
 */
export function companionSize(frameSize: Size, defaultScale: number, scaleSetting = 1): Size {
  return {
    width: clampSize(frameSize.width * defaultScale * scaleSetting),
    height: clampSize(frameSize.height * defaultScale * scaleSetting),
  };
}

export class Boundaries {
  private bounds: Rect;
  private size: Size;

  constructor(workArea: Rect, size: Size) {
    this.bounds = Object.freeze({ ...workArea });
    this.size = Object.freeze({ ...size });
  }

  setBounds(workArea: Rect): void {
    this.bounds = Object.freeze({ ...workArea });
  }

  setSize(size: Size): void {
    this.size = Object.freeze({ ...size });
  }

  get currentBounds(): Rect {
    return this.bounds;
  }

  get companionSize(): Size {
    return this.size;
  }

  get minX(): number {
    return this.bounds.x;
  }

  get maxX(): number {
    return this.bounds.x + this.bounds.width - this.size.width;
  }

  get minY(): number {
    return this.bounds.y;
  }

  /** The floor: the box's bottom edge on the work area's bottom edge. */
  get groundY(): number {
    return this.bounds.y + this.bounds.height - this.size.height;
  }

  /** A box wider than the work area sits at its left edge, one taller at its top. */
  clampPosition(p: Point): Point {
    return { x: clamp(p.x, this.minX, this.maxX), y: clamp(p.y, this.minY, this.groundY) };
  }

  isWithin(p: Point): boolean {
    const c = this.clampPosition(p);
    return c.x === p.x && c.y === p.y;
  }

  /** Within 1 px above the floor counts as standing on it. */
  isGrounded(p: Point): boolean {
    return p.y >= this.groundY - 1;
  }

  /** The middle of the floor. */
  safePosition(): Point {
    return this.clampPosition({ x: Math.round((this.minX + this.maxX) / 2), y: this.groundY });
  }
}
