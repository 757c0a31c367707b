// What the overlay view draws, as one immutable value the controller replaces only when
// something in it changed.
import type { LoadedCharacter } from "../../shared/characters/load-character";
import type { Rect, Size } from "../../shared/geometry";
import type { EdgeEffect } from "../engine/behaviour-engine";
import type { Direction } from "../engine/movement";
import type { CompanionLayout } from "../engine/window-layout";
import type { BubbleAction } from "../reminders/bubble-actions";

export interface ViewState {
  readonly visible: boolean;
  /** The character takes the pointer: not while walking in or out of sight or visiting from an edge. */
  readonly touchable: boolean;
  readonly character: LoadedCharacter;
  readonly layout: CompanionLayout;
  readonly size: Size;
  readonly facing: Direction;
  readonly debug: boolean;
  readonly bubbleText: string | null;
  /** The buttons under a reminder's text; the same array while they stay the same. */
  readonly bubbleActions: readonly BubbleAction[];
  readonly entrance: EdgeEffect | null;
}

/** Compares field by field, so a caller can check a candidate without building it. */
export function sameViewState(a: ViewState, b: Omit<ViewState, "size"> & { size: Size }): boolean {
  return (
    a.visible === b.visible &&
    a.touchable === b.touchable &&
    a.character === b.character &&
    a.layout === b.layout &&
    a.size.width === b.size.width &&
    a.size.height === b.size.height &&
    a.facing === b.facing &&
    a.debug === b.debug &&
    a.bubbleText === b.bubbleText &&
    a.bubbleActions === b.bubbleActions &&
    sameEdge(a.entrance, b.entrance)
  );
}

export function sameRect(a: Rect, b: Rect): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

function sameEdge(a: EdgeEffect | null, b: EdgeEffect | null): boolean {
  if (a === null || b === null) return a === b;
  return a.offset === b.offset && a.tilt === b.tilt;
}
