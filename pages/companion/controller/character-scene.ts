// What the core draws in the companion window now, from the view state and the players:
// the characters (a visiting partner beneath the main one), the bubble, and the main
// character's hitbox, which becomes the window's input shape.
import type { Size } from "../../shared/geometry";
import type { AnimationSnapshot } from "../engine/animation-player";
import { hitboxInWindow } from "../engine/overlay-geometry";
import type { Direction } from "../engine/movement";
import type { DuoVisitState } from "../duo/duo-scheduler";
import {
  bubbleDrawing,
  drawList,
  isMirrored,
  type CharacterDrawing,
  type DrawnCharacter,
  type DrawScene,
} from "./character-painter";
import type { ViewState } from "./view-state";

export interface SceneCast {
  readonly view: ViewState;
  readonly main: Pick<AnimationSnapshot, "clip" | "frameUrl">;
  /** Which way the artwork of a clip faces. */
  readonly sourceFacing: (clip: string) => Direction;
  /** The partner visit as drawn, or none. */
  readonly visit: DuoVisitState | null;
  readonly partner: {
    readonly state: () => Pick<AnimationSnapshot, "clip" | "frameUrl">;
    readonly size: Size;
    readonly sourceFacing: (clip: string) => Direction;
  } | null;
}

export function characterScene(cast: SceneCast): { list: CharacterDrawing[]; scene: DrawScene } {
  const { view, visit } = cast;
  const { clip, frameUrl } = cast.main;
  const main: DrawnCharacter | null = view.visible
    ? {
        frameUrl,
        at: view.layout.characterOffset,
        size: view.size,
        mirrored: isMirrored(view.facing, cast.sourceFacing(clip)),
        entrance: view.entrance,
      }
    : null;
  const layout = view.layout;
  let partner: DrawnCharacter | null = null;
  if (view.visible && visit && cast.partner && layout.kind === "duo") {
    const { clip: partnerClip, frameUrl: partnerFrame } = cast.partner.state();
    partner = {
      frameUrl: partnerFrame,
      at: layout.partnerOffset,
      size: cast.partner.size,
      mirrored: isMirrored(visit.partner.direction, cast.partner.sourceFacing(partnerClip)),
      opacity: visit.partner.opacity,
    };
  }
  return {
    list: drawList(main, partner),
    scene: {
      bubble: view.visible
        ? bubbleDrawing(
            view.layout,
            view.bubbleText,
            // A visit's lines never have buttons, nor does its layout leave room for them.
            layout.kind === "single" ? view.bubbleActions : [],
          )
        : null,
      windowSize: view.layout.windowSize,
      // Nothing to press while hidden or while the character takes no pointer input.
      hitbox:
        view.visible && view.touchable
          ? hitboxInWindow(
              layout.characterOffset,
              view.size,
              view.character.manifest.hitbox,
              view.entrance,
            )
          : null,
    },
  };
}
