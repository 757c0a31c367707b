// Walking out of sight or back in: the choreography owns the character.
import type { ControllerMode, ModeContext } from "./controller-mode";
import { MOVEMENT_STEP_SECONDS } from "./step";

export function awayTransitionMode(context: ModeContext): ControllerMode {
  const { away } = context;
  return {
    name: "away-transition",
    isActive: () => away.cycle.isTransitioning,
    update: (delta) => {
      away.updateTransition(delta);
      context.reminders.update(delta);
      context.player.update(delta);
    },
    nextDue: () => MOVEMENT_STEP_SECONDS,
  };
}
