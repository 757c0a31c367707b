// The list of displays in logical desktop pixels, rebuilt from the monitors the shell
// reports in physical pixels, and point conversion between the two, display by display.
import type { Bridge, Monitor } from "../bridge";
import { distanceSquaredToRect, rectContains, type Point, type Rect } from "../geometry";
import type { PageLogger } from "../logger";

export interface Display {
  /** The monitor's name made unique within one enumeration. */
  readonly id: string;
  /** The monitor's name, or "Display <n>" for an unnamed one. */
  readonly name: string;
  /** Logical rectangle. */
  readonly bounds: Rect;
  /** Logical work area: the display minus panels and docks; its bottom edge is the floor. */
  readonly workArea: Rect;
  /** The rectangle as reported, in physical pixels. */
  readonly physicalBounds: Rect;
  readonly scaleFactor: number;
  readonly isPrimary: boolean;
}

/** The two shell calls the manager needs. */
export type MonitorSource = Pick<Bridge, "monitors" | "primaryMonitor">;

/** Empty enumerations in a row before the primary monitor stands in for the list. */
export const EMPTY_ENUMERATIONS_TOLERATED = 3;

/** A missing, zero or otherwise unusable factor counts as 1, so no division can blow up. */
const usableScale = (factor: number | undefined): number =>
  typeof factor === "number" && Number.isFinite(factor) && factor > 0 ? factor : 1;

// `|| 0` keeps -0 (from rounding small negatives) out of the published rectangles.
const toLogical = (value: number, scale: number): number => Math.round(value / scale) || 0;

function logicalRect(r: Rect, scale: number): Rect {
  return Object.freeze({
    x: toLogical(r.x, scale),
    y: toLogical(r.y, scale),
    width: toLogical(r.width, scale),
    height: toLogical(r.height, scale),
  });
}

const physicalRect = (m: Monitor): Rect =>
  Object.freeze({ x: m.position.x, y: m.position.y, width: m.size.width, height: m.size.height });

const workAreaRect = (m: Monitor): Rect => ({
  x: m.workArea.position.x,
  y: m.workArea.position.y,
  width: m.workArea.size.width,
  height: m.workArea.size.height,
});

/** Builds the displays of one enumeration, in its order. */
export function buildDisplays(monitors: readonly Monitor[], primary: Monitor | null): Display[] {
  const taken = new Set<string>();
  const seen = new Map<string, number>();
  return monitors.map((monitor, index) => {
    const reported = monitor.name?.trim() ? monitor.name : null;
    const name = reported ?? `Display ${index + 1}`;
    let count = (seen.get(name) ?? 0) + 1;
    seen.set(name, count);
    let id = count === 1 ? name : `${name} (${count})`;
    // A monitor really named "X (2)" must not share an id with the second "X".
    while (taken.has(id)) id = `${name} (${++count})`;
    taken.add(id);
    const scaleFactor = usableScale(monitor.scaleFactor);
    const physicalBounds = physicalRect(monitor);
    return Object.freeze({
      id,
      name,
      bounds: logicalRect(physicalBounds, scaleFactor),
      workArea: logicalRect(workAreaRect(monitor), scaleFactor),
      physicalBounds,
      scaleFactor,
      isPrimary:
        primary !== null &&
        monitor.position.x === primary.position.x &&
        monitor.position.y === primary.position.y,
    });
  });
}

const sameRect = (a: Rect, b: Rect): boolean =>
  a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

function sameLayout(a: readonly Display[], b: readonly Display[]): boolean {
  return (
    a.length === b.length &&
    a.every((d, i) => {
      const e = b[i];
      // Physical bounds and the primary flag count too: a changed primary monitor or a
      // physical shift hidden by rounding would otherwise leave stale values in place.
      return (
        d.id === e.id &&
        d.scaleFactor === e.scaleFactor &&
        d.isPrimary === e.isPrimary &&
        sameRect(d.bounds, e.bounds) &&
        sameRect(d.workArea, e.workArea) &&
        sameRect(d.physicalBounds, e.physicalBounds)
      );
    })
  );
}

export function describeDisplay(d: Display): string {
  const { width, height, x, y } = d.bounds;
  const primary = d.isPrimary ? " primary" : "";
  return `${d.name} ${width}x${height} at (${x}, ${y}) scale ${d.scaleFactor}${primary}`;
}

/** The display with the smallest squared distance to the point; the first of equals wins. */
function nearest(
  displays: readonly Display[],
  p: Point,
  rect: (d: Display) => Rect,
): Display | null {
  let best: Display | null = null;
  let bestDistance = Infinity;
  for (const d of displays) {
    const distance = distanceSquaredToRect(rect(d), p);
    if (distance < bestDistance) {
      best = d;
      bestDistance = distance;
    }
  }
  return best;
}

const byPhysical = (d: Display) => d.physicalBounds;
const byLogical = (d: Display) => d.bounds;

export class DisplayManager {
  private displays: readonly Display[] = Object.freeze([]);
  private emptyInARow = 0;
  private queue: Promise<unknown> = Promise.resolve();
  private readonly listeners = new Set<() => void>();

  /** `log` is tagged "DISPLAY". */
  constructor(
    private readonly source: MonitorSource,
    private readonly log: PageLogger,
  ) {}

  /**
   * Re-reads the monitors; true when the layout changed. Overlapping calls run one
   * after the other, so the count of empty enumerations stays exact.
   */
  refresh(): Promise<boolean> {
    const next = this.queue.then(() => this.readLayout());
    this.queue = next.catch(() => undefined);
    return next;
  }

  /** The current list, replaced as a whole on every change. */
  get all(): readonly Display[] {
    return this.displays;
  }

  /** The display marked primary, else the first, else null. */
  get primary(): Display | null {
    return this.displays.find((d) => d.isPrimary) ?? this.displays[0] ?? null;
  }

  byId(id: string): Display | null {
    return this.displays.find((d) => d.id === id) ?? null;
  }

  /** By logical bounds, half-open. */
  displayContaining(p: Point): Display | null {
    return this.displays.find((d) => rectContains(d.bounds, p)) ?? null;
  }

  /** By logical distance; a display containing the point is at distance 0. */
  nearestDisplay(p: Point): Display | null {
    return nearest(this.displays, p, byLogical);
  }

  physicalToLogical(p: Point): Point {
    const d =
      this.displays.find((c) => rectContains(c.physicalBounds, p)) ??
      nearest(this.displays, p, byPhysical);
    if (!d) return { x: p.x, y: p.y };
    return {
      x: d.bounds.x + (p.x - d.physicalBounds.x) / d.scaleFactor,
      y: d.bounds.y + (p.y - d.physicalBounds.y) / d.scaleFactor,
    };
  }

  logicalToPhysical(p: Point): Point {
    const d = this.displayContaining(p) ?? this.nearestDisplay(p);
    if (!d) return { x: p.x, y: p.y };
    return {
      x: d.physicalBounds.x + (p.x - d.bounds.x) * d.scaleFactor,
      y: d.physicalBounds.y + (p.y - d.bounds.y) * d.scaleFactor,
    };
  }

  /** The listener runs after every change of the list. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private async readLayout(): Promise<boolean> {
    const [listed, primary] = await Promise.all([
      this.source.monitors(),
      this.source.primaryMonitor(),
    ]);
    let monitors = listed;
    if (monitors.length === 0) {
      // Common for a moment while a display wakes up.
      this.emptyInARow += 1;
      if (this.emptyInARow < EMPTY_ENUMERATIONS_TOLERATED || !primary) {
        this.log.error("OS reported no monitors; keeping the previous layout");
        return false;
      }
      this.log.warn(
        `OS listed no monitors ${this.emptyInARow} times; falling back to the primary one`,
      );
      monitors = [primary];
    } else {
      this.emptyInARow = 0;
    }
    const displays = buildDisplays(monitors, primary);
    if (sameLayout(displays, this.displays)) return false;
    this.log.info(`Monitor layout: ${displays.length} display(s)`, displays.map(describeDisplay));
    this.displays = Object.freeze(displays);
    for (const listener of [...this.listeners]) listener();
    return true;
  }
}
