// What reminder delivery asks of the controller: whether the character is free, bringing
// it into place for a performance and letting it go afterwards.
import type { Announcement } from "../../../shared/announcement";
import type { ReminderHost } from "../../reminders/reminder-controller";
import type { CompanionController } from "../companion-controller";
import type { ControllerParts } from "../controller-parts";

export function reminderHost(c: CompanionController, parts: ControllerParts): ReminderHost {
  return {
    player: parts.player,
    isBusy: () =>
      c.holdsReminders() ||
      c.displayControl.isTravelling ||
      c.handover.isActive ||
      c.away.cycle.isTransitioning ||
      (c.isHiddenAtEdge() && c.away.isVisitShowing) ||
      c.isDragged(),
    prepareForReminder: (announcement: Announcement) => prepareForReminder(c, parts, announcement),
    isReadyForReminder: () => {
      if (c.isHiddenAtEdge()) return c.away.visit.stage === "present";
      return !c.handover.isActive || c.handover.handover.isPresenting;
    },
    finishReminder: () => {
      if (c.isHiddenAtEdge()) c.away.visit.leave();
      else if (c.handover.isActive) c.handover.leave();
      else c.restoreChosenAvatar();
      parts.deps.clock.wake();
    },
  };
}

/**
 * Brings the character into place for a performance: in from an edge when it is out of
 * sight, through a handover when another avatar delivers it (or an alarm enters from the
 * edge), otherwise where it stands.
 */
function prepareForReminder(
  c: CompanionController,
  parts: ControllerParts,
  announcement: Announcement,
): void {
  c.wakeUp();
  parts.idle.markActive();
  parts.behaviour.interrupt();
  const loaded = parts.avatars.loadedAvatarId;
  if (c.isHiddenAtEdge()) {
    if (announcement.avatarId) {
      void parts.avatars.swap(announcement.avatarId, false, c.chosenAvatar);
    }
    const target = c.displayControl.reminderDisplay(
      c.currentSettings.display.remindersOnActiveMonitor ? c.pointer.cursor : null,
    );
    if (target) c.displayControl.placeOn(target);
    parts.movement.stop();
    c.away.startVisit(c.randomSide());
  } else if (announcement.avatarId && announcement.avatarId !== loaded) {
    c.handover.begin(announcement.avatarId);
  } else if (announcement.entrance === "from-edge" && c.roamMode === "always") {
    c.handover.begin(loaded);
  }
  c.syncOutOfSight();
}
