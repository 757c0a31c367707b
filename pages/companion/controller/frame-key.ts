// Everything the window's place and size depend on, so a tick that changed none of it
// costs one comparison: no layout, no window call. Anything new that moves or resizes
// the picture belongs here, and only here.
import type { Rect, Size } from "../../shared/geometry";
import type { MovementSnapshot } from "../engine/movement";
import { sameRect } from "./view-state";

export interface FrameKey {
  /** The movement snapshot object; a new one is made whenever the character moves. */
  readonly snapshot: MovementSnapshot;
  readonly bubble: boolean;
  /** An edge pose shifts the picture without moving the character. */
  readonly pose: string | null;
  readonly approaching: boolean;
  readonly workArea: Rect;
  readonly size: Size;
}

export function sameFrameKey(a: FrameKey | null, b: FrameKey): boolean {
  return (
    a !== null &&
    a.snapshot === b.snapshot &&
    a.bubble === b.bubble &&
    a.pose === b.pose &&
    a.approaching === b.approaching &&
    sameRect(a.workArea, b.workArea) &&
    a.size.width === b.size.width &&
    a.size.height === b.size.height
  );
}
