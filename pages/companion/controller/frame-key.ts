// Everything the window's place and size depend on, so a tick that changed none of it
// costs one comparison: no layout, no window call. Anything new that moves or resizes
// the picture belongs here, and only here.
import type { Rect, Size } from "../../shared/geometry";
import type { DuoVisitState } from "../duo/duo-scheduler";
import type { MovementSnapshot } from "../engine/movement";
import { layoutDuo, layoutSingle, type CompanionLayout } from "../engine/window-layout";
import { sameRect } from "./view-state";

export interface FrameKey {
  /** The movement snapshot object; a new one is made whenever the character moves. */
  readonly snapshot: MovementSnapshot;
  /** A partner visit's state; a new one is made on every tick of a visit. */
  readonly visit: object | null;
  readonly bubble: boolean;
  /** The reminder's bubble has buttons: its band is taller. */
  readonly bubbleActions: boolean;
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
    a.visit === b.visit &&
    a.bubble === b.bubble &&
    a.bubbleActions === b.bubbleActions &&
    a.pose === b.pose &&
    a.approaching === b.approaching &&
    sameRect(a.workArea, b.workArea) &&
    a.size.width === b.size.width &&
    a.size.height === b.size.height
  );
}

/** The window's layout for a frame: the duo layout while a visit shows, else the single one. */
export function frameLayout(
  key: FrameKey,
  visit: DuoVisitState | null,
  partnerSize: (mainSize: Size) => Size,
): CompanionLayout {
  const { snapshot, workArea, size } = key;
  if (!visit) {
    return layoutSingle(size, snapshot.position, workArea, key.bubble, key.bubbleActions);
  }
  return layoutDuo(
    { size, position: snapshot.position },
    { size: partnerSize(size), position: visit.partner.position },
    workArea,
    visit.bubbleText !== null,
    visit.speaker,
  );
}
