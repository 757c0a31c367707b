// Everything drawn in the companion window, placed by the current layout: the bubble,
// a visiting partner behind the main character, and the main character.
// Children receive plain numbers, so a re-render with an unchanged layout stops here.
import { memo } from "react";
import type { Point } from "../../shared/geometry";
import type { CompanionLayout } from "../engine/window-layout";
import { CharacterView, type FrameSource } from "./character-view";
import type { HitboxPointerTarget } from "./hitbox-press";
import {
  bubbleBox,
  bubbleDisplayText,
  type EntranceEffect,
  type Facing,
  type HitboxFractions,
} from "./overlay-geometry";
import { SpeechBubble } from "./speech-bubble";
import "./overlay.css";

export interface OverlayCharacter {
  /** The character's animation player. */
  frames: FrameSource;
  /** Frame size × render scale. */
  width: number;
  height: number;
  facing: Facing;
  sourceFacing: (clip: string) => Facing;
}

export interface OverlayPartner extends OverlayCharacter {
  opacity: number;
}

export interface CompanionOverlayProps {
  /** False before settings are read and while the character hides at an edge. */
  visible: boolean;
  layout: CompanionLayout;
  character: OverlayCharacter;
  /** The manifest's hitbox fractions. */
  hitbox: HitboxFractions;
  /** Drawn only with a duo layout. */
  partner?: OverlayPartner | null;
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
  partner = null,
  bubbleText = null,
  entrance = null,
  reminderVisitMode = false,
  debug = false,
  pointerTarget = null,
  characterPosition,
}: CompanionOverlayProps) {
  if (!visible) return null;
  const text = bubbleDisplayText(bubbleText);
  const bubble = text ? bubbleBox(layout) : null;
  return (
    <div className="pimblet-overlay">
      {bubble && <SpeechBubble key={text} text={text} {...bubble} />}
      {partner && layout.kind === "duo" && (
        <CharacterView
          frames={partner.frames}
          facing={partner.facing}
          sourceFacing={partner.sourceFacing}
          left={layout.partnerOffset.x}
          top={layout.partnerOffset.y}
          width={partner.width}
          height={partner.height}
          opacity={partner.opacity}
          inert
        />
      )}
      <CharacterView
        frames={character.frames}
        facing={character.facing}
        sourceFacing={character.sourceFacing}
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
