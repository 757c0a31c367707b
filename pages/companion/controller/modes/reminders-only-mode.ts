// "Only when reminding me": the character stays out of sight and comes in from an edge
// for each reminder, then leaves again.
import type { ControllerMode, ModeContext } from "./controller-mode";
import { MOVEMENT_STEP_SECONDS } from "./step";

export function remindersOnlyMode(context: ModeContext): ControllerMode {
  const { away } = context;
  return {
    name: "reminders-only",
    isActive: () => context.roamMode() === "reminders-only",
    update: (delta) => {
      away.updateVisit(delta);
      context.reminders.update(delta);
      context.player.update(delta);
    },
    nextDue: () => (away.isVisitMoving ? MOVEMENT_STEP_SECONDS : Number.POSITIVE_INFINITY),
  };
}
