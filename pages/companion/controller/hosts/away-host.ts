// What the ways out of sight (stepping out, holds, reminder visits) need from the controller.
import type { AwayHost } from "../away-stages";
import type { CompanionController } from "../companion-controller";
import type { ControllerParts } from "../controller-parts";

export function awayHost(c: CompanionController, parts: ControllerParts): AwayHost {
  return {
    movement: parts.movement,
    player: parts.player,
    boundaries: parts.boundaries,
    animationSpeed: () => c.currentSettings.character.animationSpeed,
    clearForExit: () => {
      parts.behaviour.interrupt();
      parts.movement.stop();
    },
    changed: () => c.stageChanged(),
    visitEnded: () => c.restoreChosenAvatar(),
  };
}
