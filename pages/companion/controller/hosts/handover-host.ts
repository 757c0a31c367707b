// What a handover (another avatar taking the desk for a performance) needs from the controller.
import type { CompanionController } from "../companion-controller";
import type { ControllerParts } from "../controller-parts";
import type { HandoverHost } from "../handover-control";

export function handoverHost(c: CompanionController, parts: ControllerParts): HandoverHost {
  return {
    movement: parts.movement,
    player: parts.player,
    boundaries: parts.boundaries,
    animationSpeed: () => c.currentSettings.character.animationSpeed,
    walkSpeed: () => c.speeds().walkSpeed,
    chosenAvatarId: () => c.chosenAvatar,
    loadedAvatarId: () => parts.avatars.loadedAvatarId,
    swapAvatar: (id: string, fallbackId?: string) => parts.avatars.swap(id, false, fallbackId),
    cancelTravel: () => c.displayControl.cancelTravel(),
    changed: () => c.stageChanged(),
    wake: () => parts.deps.clock.wake(),
    ended: () => c.endHandover(),
  };
}
