// Stepped out: only the away timer runs, and it stands still while a reminder brings the
// character in from an edge for a visit.
import type { ControllerMode, ModeContext } from "./controller-mode";
import { MOVEMENT_STEP_SECONDS } from "./step";

export function awayMode(context: ModeContext): ControllerMode {
  const { away, reminders } = context;
  const timerRuns = () => !reminders.isPerforming() && !away.isVisitShowing;
  return {
    name: "away",
    isActive: () => away.cycle.currentStage === "away",
    update: (delta) => {
      if (timerRuns()) away.updateAway(delta);
      away.updateVisit(delta);
      reminders.update(delta);
      context.player.update(delta);
    },
    nextDue: () => {
      if (away.isVisitMoving) return MOVEMENT_STEP_SECONDS;
      return timerRuns() ? away.secondsToNextStage() : Number.POSITIVE_INFINITY;
    },
  };
}
