// What the pointer reads from the controller, and the controller's answers to a drag
// starting and ending.
import type { Point } from "../../../shared/geometry";
import type { CompanionController } from "../companion-controller";
import type { ControllerParts } from "../controller-parts";
import type { PointerHost } from "../pointer-control";

export function pointerHost(c: CompanionController, parts: ControllerParts): PointerHost {
  return {
    movement: parts.movement,
    player: parts.player,
    behaviour: parts.behaviour,
    boundaries: parts.boundaries,
    idle: parts.idle,
    roamMode: () => c.roamMode,
    screenHitbox: () => c.screenHitbox(),
    screenButtons: () => c.screenButtons(),
    toLogical: (p: Point) => parts.displays.physicalToLogical(p),
    playReaction: (animation: string) => c.playReaction(animation),
    wakeUp: () => c.wakeUp(),
    onDragStarted: () => {
      c.partnerVisit.cancel("drag");
      // The chosen avatar is back at once, where the user took hold of it.
      c.handover.abort();
      if (c.reminders.isPerforming()) c.reminders.cancelCurrent();
      c.displayControl.cancelTravel();
    },
    onDropped: (position: Point) => c.displayControl.adoptDisplayAt(position),
    setFalling: (falling: boolean) => c.setFalling(falling),
  };
}
