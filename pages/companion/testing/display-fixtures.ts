// Test support: displays in logical pixels, built from their bounds alone.
import type { Display } from "../../shared/displays/display-manager";
import type { Rect } from "../../shared/geometry";

export interface DisplayOptions {
  /** Defaults to the bounds: no panels. */
  workArea?: Rect;
  primary?: boolean;
  name?: string;
}

export function display(id: string, bounds: Rect, options: DisplayOptions = {}): Display {
  return Object.freeze({
    id,
    name: options.name ?? id,
    bounds: Object.freeze({ ...bounds }),
    workArea: Object.freeze({ ...(options.workArea ?? bounds) }),
    physicalBounds: Object.freeze({ ...bounds }),
    scaleFactor: 1,
    isPrimary: options.primary ?? false,
  });
}

/** Two 1920 × 1080 displays side by side, `gap` px apart; "A" is primary. */
export function sideBySide(gap = 0): [Display, Display] {
  return [
    display("A", { x: 0, y: 0, width: 1920, height: 1080 }, { primary: true }),
    display("B", { x: 1920 + gap, y: 0, width: 1920, height: 1080 }),
  ];
}
