// What the page puts in the companion window, placed by the current layout: the main
// character's hitbox and the bubble's text for assistive technology. The characters and
// the bubble are drawn by the core beneath the page (see the controller's character painter).
// Children receive plain numbers, so a re-render with an unchanged layout stops here.
import { memo } from "react";
import type { Point } from "../../shared/geometry";
import type { CompanionLayout } from "../engine/window-layout";
import { CharacterView } from "./character-view";
import {
  bubbleBox,
  bubbleDisplayText,
  type EntranceEffect,
  type HitboxFractions,
} from "../engine/overlay-geometry";
import type { HitboxPointerTarget } from "../engine/pointer-interaction";
import { SpeechBubble } from "./speech-bubble";
import "./overlay.css";

export interface OverlayCharacter {
  /** Frame size × render scale. */
  width: number;
  height: number;
}

export interface CompanionOverlayProps {
  /** False before settings are read and while the character hides at an edge. */
  visible: boolean;
  layout: CompanionLayout;
  character: OverlayCharacter;
  /** The manifest's hitbox fractions. */
  hitbox: HitboxFractions;
  bubbleText?: string | null;
  entrance?: EntranceEffect | null;
  /** During a reminder visit the character takes no pointer input. */
  reminderVisitMode?: boolean;
  debug?: boolean;
  pointerTarget?: HitboxPointerTarget | null;
  /** The character's logical position, read when a press starts. */
  characterPosition?: () => Point;
}

export const CompanionOverlay = memo(function CompanionOverlay({
  visible,
  layout,
  character,
  hitbox,
  bubbleText = null,
  entrance = null,
  reminderVisitMode = false,
  debug = false,
  pointerTarget = null,
  characterPosition,
}: CompanionOverlayProps) {
  if (!visible) return null;
  const text = bubbleDisplayText(bubbleText);
  const bubble = text ? bubbleBox(layout) !== null : false;
  return (
    <div className="pimblet-overlay">
      {bubble && <SpeechBubble text={text} />}
      <CharacterView
        left={layout.characterOffset.x}
        top={layout.characterOffset.y}
        width={character.width}
        height={character.height}
        hitbox={hitbox}
        pointerTarget={pointerTarget}
        characterPosition={characterPosition}
        inert={reminderVisitMode}
        entrance={entrance}
        debug={debug}
      />
    </div>
  );
});
