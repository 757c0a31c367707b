// The character walks off one display and onto the next.
import type { ControllerMode, ModeContext } from "./controller-mode";

export function displayTravelMode(context: ModeContext): ControllerMode {
  return {
    name: "display-travel",
    isActive: () => context.displays.isTravelling,
    update: (delta) => context.displays.updateTravel(delta),
  };
}
