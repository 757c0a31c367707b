// The controller's modes in priority order: each tick the first active one runs.
import {
  MODE_ORDER,
  type ControllerMode,
  type ModeContext,
  type ModeName,
} from "./controller-mode";
import { awayMode } from "./away-mode";
import { awayTransitionMode } from "./away-transition-mode";
import { displayTravelMode } from "./display-travel-mode";
import { dragMode } from "./drag-mode";
import { freeMode } from "./free-mode";
import { handoverMode } from "./handover-mode";
import { reminderPerformanceMode } from "./reminder-performance-mode";
import { remindersOnlyMode } from "./reminders-only-mode";

/** The modes out of sight own the whole tick: they run reminders and the player themselves. */
export const OUT_OF_SIGHT_MODES: ReadonlySet<ModeName> = new Set([
  "reminders-only",
  "away",
  "away-transition",
]);

export class ModeLadder {
  private readonly modes: readonly ControllerMode[];

  /** `modes` may leave slots empty; free behaviour is always there and always active. */
  constructor(modes: Partial<Record<ModeName, ControllerMode>>) {
    this.modes = MODE_ORDER.flatMap((name) => {
      const mode = modes[name];
      if (mode && mode.name !== name) throw new Error(`Mode "${mode.name}" put in slot "${name}"`);
      return mode ? [mode] : [];
    });
    if (this.modes.at(-1)?.name !== "free") throw new Error("The mode ladder needs free behaviour");
  }

  /** The highest active mode (free behaviour when nothing else is). */
  current(): ControllerMode {
    return this.modes.find((mode) => mode.isActive()) ?? this.modes[this.modes.length - 1];
  }

  get names(): readonly ModeName[] {
    return this.modes.map((mode) => mode.name);
  }
}

/** The controller's ladder. */
export function buildModeLadder(context: ModeContext): ModeLadder {
  return new ModeLadder({
    "reminders-only": remindersOnlyMode(context),
    away: awayMode(context),
    "away-transition": awayTransitionMode(context),
    handover: handoverMode(context),
    "reminder-performance": reminderPerformanceMode(context),
    "display-travel": displayTravelMode(context),
    // "partner-visit" goes here.
    drag: dragMode(context),
    free: freeMode(context),
  });
}
