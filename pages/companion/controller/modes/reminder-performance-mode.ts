// A reminder performs: the performance animates the character and nothing else runs.
import type { ControllerMode, ModeContext } from "./controller-mode";

export function reminderPerformanceMode(context: ModeContext): ControllerMode {
  return {
    name: "reminder-performance",
    isActive: () => context.reminders.isPerforming(),
    update: () => {},
  };
}
