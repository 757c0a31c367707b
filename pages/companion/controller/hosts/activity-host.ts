// What the activity watcher's share reads from the controller and asks of it.
import type { ActivityHost } from "../activity-control";
import type { CompanionController } from "../companion-controller";
import type { ControllerParts } from "../controller-parts";

export function activityHost(c: CompanionController, parts: ControllerParts): ActivityHost {
  const log = parts.deps.logger("APP");
  return {
    settings: () => (c.isSettingsReady ? c.currentSettings : null),
    isSleeping: () => c.isSleeping,
    isOccupied: () =>
      c.reminders.isPerforming() ||
      c.displayControl.isTravelling ||
      c.handover.isActive ||
      c.away.cycle.currentStage !== "visible" ||
      c.isDragged() ||
      c.duo.isActive,
    avatarName: () => c.loadedCharacter.manifest.name,
    availableAnimations: () => [...parts.player.getAvailableNames()],
    idleForSeconds: () => parts.idle.idleForSeconds,
    isPoseSnoozed: (pose) => parts.behaviour.isSnoozed(pose),
    startPose: (id) => c.startPose(id),
    playReaction: (animation) => c.playReaction(animation),
    enqueueAnnouncement: (announcement) => {
      // A comment does not bring a character back that stepped out or is held away.
      if (c.away.cycle.currentStage !== "visible") {
        log.debug(`Dropped "${announcement.title}" while away`);
        return;
      }
      c.reminders.enqueueAnnouncement(announcement);
    },
  };
}
