// Another avatar takes the desk for a performance (or the character comes in from the
// edge for an alarm).
import type { ControllerMode, ModeContext } from "./controller-mode";
import { MOVEMENT_STEP_SECONDS } from "./step";

export function handoverMode(context: ModeContext): ControllerMode {
  const { handover } = context;
  return {
    name: "handover",
    isActive: () => handover.isActive,
    update: (delta) => handover.update(delta),
    // Standing at the edge, it waits for the performance; anything else walks.
    nextDue: () =>
      handover.handover.isPresenting ? Number.POSITIVE_INFINITY : MOVEMENT_STEP_SECONDS,
  };
}
