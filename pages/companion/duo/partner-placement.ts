// Where a visiting partner stands beside the main character: on the side with room for
// it, a small gap away, feet level with the main character's, never off the work area.
import { clamp } from "../../shared/clamp";
import type { Point, Rect, Size } from "../../shared/geometry";
import type { Direction } from "../engine/movement";

export const PARTNER_GAP = 14;
/** The partner walks in from, and off to, this far beyond its meeting spot. */
export const PARTNER_APPROACH = 130;

export type PartnerSide = "left" | "right";

export interface PairGeometry {
  readonly workArea: Rect;
  readonly mainPosition: Point;
  readonly mainSize: Size;
  readonly partnerSize: Size;
}

export interface PartnerSpots {
  /** Left edge of the partner beside the main character. */
  readonly meetingX: number;
  /** Left edge where it comes from and goes to. */
  readonly outerX: number;
  /** Top of the partner with its feet on the main character's floor. */
  readonly y: number;
}

/** Rightward unless only the left has room; with room on neither, the roomier one. */
export function choosePartnerSide(pair: PairGeometry): PartnerSide {
  const { workArea, mainPosition, mainSize, partnerSize } = pair;
  const right =
    workArea.x +
    workArea.width -
    (mainPosition.x + mainSize.width + PARTNER_GAP + partnerSize.width);
  const left = mainPosition.x - (workArea.x + PARTNER_GAP + partnerSize.width);
  if (right >= 0) return "right";
  if (left >= 0) return "left";
  return left > right ? "left" : "right";
}

export function partnerSpots(side: PartnerSide, pair: PairGeometry): PartnerSpots {
  const { workArea, mainPosition, mainSize, partnerSize } = pair;
  const minX = workArea.x;
  const maxX = workArea.x + workArea.width - partnerSize.width;
  const meetingX = clamp(
    side === "right"
      ? mainPosition.x + mainSize.width + PARTNER_GAP
      : mainPosition.x - partnerSize.width - PARTNER_GAP,
    minX,
    maxX,
  );
  const outerX = clamp(
    meetingX + (side === "right" ? PARTNER_APPROACH : -PARTNER_APPROACH),
    minX,
    maxX,
  );
  const y = clampY(mainPosition.y + mainSize.height - partnerSize.height, pair);
  return { meetingX, outerX, y };
}

export function clampX(x: number, pair: PairGeometry): number {
  const { workArea, partnerSize } = pair;
  return clamp(x, workArea.x, workArea.x + workArea.width - partnerSize.width);
}

export function clampY(y: number, pair: PairGeometry): number {
  const { workArea, partnerSize } = pair;
  return clamp(y, workArea.y, workArea.y + workArea.height - partnerSize.height);
}

/** The way the partner looks to face the main character. */
export const facingMain = (side: PartnerSide): Direction => (side === "right" ? "left" : "right");
