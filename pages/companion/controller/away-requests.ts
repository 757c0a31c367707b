// Holds keep the character away while a reason lasts (an activity hide rule, a fullscreen
// window). They are taken and let go only at the start of a tick, once nothing else owns
// the character.
import type { CompanionController } from "./companion-controller";
import { ACTIVITY_REASON_PREFIX } from "./away-stages";

/**
 * At the start of every tick: the hide rules in force become wanted holds, and changes
 * to the holds (taking one, letting one go, coming back) are made once the character is
 * its own (see `holdChangesWait`).
 */
export function syncAwayHolds(c: CompanionController): void {
  if (c.roamMode === "reminders-only") return;
  if (!c.isSleeping) {
    c.away.setActivityReasons(
      c.activity.activeHideRuleIds.map((id) => ACTIVITY_REASON_PREFIX + id),
    );
  }
  if (holdChangesWait(c)) return;
  const holds = takeableHolds(c);
  if (holds.length > 0 && c.away.cycle.currentStage === "visible") c.wakeUp();
  c.away.settle(holds);
}

/** A hold change waited for the character, which is now free: the next tick makes it. */
export function holdChangeDue(c: CompanionController): boolean {
  return (
    c.roamMode !== "reminders-only" && !holdChangesWait(c) && c.away.hasChanges(takeableHolds(c))
  );
}

/**
 * Holds wait while something else owns the character: a reminder performing or visiting
 * from an edge, a walk out of sight or back in, a handover, a walk to another display, a
 * drag, or a partner's visit (short: the character goes once its partner has left).
 */
function holdChangesWait(c: CompanionController): boolean {
  return (
    c.reminders.isPerforming() ||
    c.away.isVisitShowing ||
    c.away.cycle.isTransitioning ||
    c.handover.isActive ||
    c.displayControl.isTravelling ||
    c.isDragged() ||
    c.duo.isActive
  );
}

/** The holds the cycle may take now: a sleeping character in sight is not sent away for an application. */
function takeableHolds(c: CompanionController): string[] {
  const pending = c.away.pendingHolds();
  if (!c.isSleeping || c.away.cycle.currentStage !== "visible") return pending;
  return pending.filter((reason) => !reason.startsWith(ACTIVITY_REASON_PREFIX));
}

/**
 * "Step out" from the tray or the settings page: the character leaves for
 * `behavior.awayMinutes` (whether or not the rhythm is on), or comes back when it is
 * away or on its way out. Nothing happens in "reminders-only" or while the character
 * is busy with a reminder, a handover or a walk to another display. Gives what happened.
 */
export function toggleStepOut(c: CompanionController): "out" | "back" | null {
  if (!c.isSettingsReady || c.roamMode === "reminders-only") return null;
  const stage = c.away.cycle.currentStage;
  const returning = stage === "away" || stage === "exit" || stage === "hide";
  if (!returning) {
    if (c.reminders.isPerforming() || c.handover.isActive) return null;
    if (c.displayControl.isTravelling) return null;
    c.wakeUp();
  }
  return c.away.toggleStepOut(c.currentSettings.behavior.awayMinutes * 60);
}
