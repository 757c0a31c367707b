// Which display the character should live on under the user's display mode, and how
// it gets there: by edge travel over a shared border, or placed directly.
import type { Display } from "../../shared/displays/display-manager";
import type { PageLogger } from "../../shared/logger";
import type { BehaviorSettings, DisplaySettings } from "../../shared/settings/settings-model";
import type { DisplayTopology, LinkDirection } from "./display-topology";

export type DisplayMode = DisplaySettings["mode"];
export type RoamMode = BehaviorSettings["roamMode"];

export type DisplayMove =
  | { readonly kind: "stay" }
  | { readonly kind: "travel"; readonly target: Display; readonly direction: LinkDirection }
  | { readonly kind: "place"; readonly target: Display };

const STAY: DisplayMove = Object.freeze({ kind: "stay" });

export interface TravelPermission {
  /** `display.allowMonitorTransitions`. */
  readonly allowTransitions: boolean;
  /** `behavior.roamMode`: a character hidden at an edge never travels. */
  readonly roamMode: RoamMode;
}

const primaryOf = (displays: readonly Display[]): Display | null =>
  displays.find((d) => d.isPrimary) ?? displays[0] ?? null;

/**
 * The display a mode pins the character to: the primary, or the chosen one (the primary
 * when it is unset or gone); none for "follow-me" and "roam", which move it themselves.
 */
export function pinnedDisplayTarget(
  mode: DisplayMode,
  pinnedId: string | null,
  displays: readonly Display[],
): Display | null {
  switch (mode) {
    case "primary":
      return primaryOf(displays);
    case "specific":
      return (
        (pinnedId !== null ? displays.find((d) => d.id === pinnedId) : undefined) ??
        primaryOf(displays)
      );
    default:
      return null;
  }
}

/** How to get from `current` to `target`: travel over a shared border when allowed, else place. */
export function planMoveToDisplay(
  target: Display,
  current: Display,
  topology: DisplayTopology,
  permission: TravelPermission,
): DisplayMove {
  if (target.id === current.id) return STAY;
  if (permission.allowTransitions && permission.roamMode !== "reminders-only") {
    const l = topology.linkBetween(current.id, target.id);
    if (l?.touching) return { kind: "travel", target, direction: l.direction };
  }
  return { kind: "place", target };
}

export interface DisplayModeState extends TravelPermission {
  readonly mode: DisplayMode;
  /** `display.specificDisplayId`. */
  readonly pinnedId: string | null;
  readonly current: Display;
  readonly topology: DisplayTopology;
}

/** What keeps the character on its pinned display; run after settings and layout changes. */
export function enforceDisplayMode(state: DisplayModeState): DisplayMove {
  const target = pinnedDisplayTarget(state.mode, state.pinnedId, state.topology.displays);
  if (!target || target.id === state.current.id) return STAY;
  return planMoveToDisplay(target, state.current, state.topology, state);
}

/** What carrying out a move needs from the controller. */
export interface DisplayMovePorts {
  /** Makes the display current, sets the boundaries to its work area and logs it. */
  enterDisplay(display: Display): void;
  /** Puts the character in the middle of the current floor in mode "idle". */
  placeAtSafePosition(): void;
  interruptBehaviour(): void;
  /** Starts edge travel towards `target`; false when it could not start. */
  beginTravel(direction: LinkDirection, target: Display): boolean;
}

/** Travels when the move says so and travel can start; otherwise places directly. */
export function carryOutMove(move: DisplayMove, ports: DisplayMovePorts, log: PageLogger): void {
  if (move.kind === "stay") return;
  if (move.kind === "travel") {
    ports.interruptBehaviour();
    if (ports.beginTravel(move.direction, move.target)) return;
  }
  ports.enterDisplay(move.target);
  ports.placeAtSafePosition();
  log.info(`Moved directly to "${move.target.name}"`);
}
