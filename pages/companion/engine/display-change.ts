// After the display layout changes, decides which display the character belongs to:
// its own if it survived, else the one it now stands on, else the nearest.
import type { Display } from "../../shared/displays/display-manager";
import { distanceSquaredToRect, rectContains, type Point, type Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";

export type DisplayChangeDecision =
  | { readonly kind: "none" }
  | { readonly kind: "enter"; readonly display: Display; readonly moved: boolean };

export interface DisplayChangeInput {
  /** The new display list. */
  readonly displays: readonly Display[];
  /** The display the character was on, as it was before the change. */
  readonly current: Display;
  readonly position: Point;
  readonly size: Size;
  /** Tagged "DISPLAY". */
  readonly log: PageLogger;
}

function nearest(displays: readonly Display[], p: Point): Display | null {
  let best: Display | null = null;
  let bestDistance = Infinity;
  for (const d of displays) {
    const distance = distanceSquaredToRect(d.bounds, p);
    if (distance < bestDistance) {
      best = d;
      bestDistance = distance;
    }
  }
  return best;
}

/**
 * The display to enter after a layout change; `moved` when it is not the one the
 * character was on. The caller then rebuilds the topology, enters the display, enforces
 * the display mode and revalidates the position.
 */
export function handleDisplayChange(input: DisplayChangeInput): DisplayChangeDecision {
  const { displays, current, position, size, log } = input;
  // The middle of the box: a character straddling a border belongs where most of it is.
  const centre = { x: position.x + size.width / 2, y: position.y + size.height / 2 };
  const display =
    displays.find((d) => d.id === current.id) ??
    displays.find((d) => rectContains(d.bounds, centre)) ??
    nearest(displays, centre) ??
    displays.find((d) => d.isPrimary) ??
    displays[0] ??
    null;
  if (!display) {
    log.error("No display available after a layout change");
    return { kind: "none" };
  }
  const moved = display.id !== current.id;
  if (moved) log.warn(`Display "${current.name}" is gone; moving to "${display.name}"`);
  return { kind: "enter", display, moved };
}
