// Which displays border which, and where along a shared border the character can
// cross. Built from one display list and rebuilt from scratch after every layout change.
import { clamp } from "../../shared/clamp";
import type { Display } from "../../shared/displays/display-manager";
import { rectBottom, rectRight, type Rect } from "../../shared/geometry";

/** Where `to` lies as seen from `from`. */
export type LinkDirection = "up" | "down" | "left" | "right";

export interface DisplayLink {
  readonly from: string;
  readonly to: string;
  readonly direction: LinkDirection;
  /** The shared interval: x values for "up" and "down", y values for "left" and "right". */
  readonly overlapStart: number;
  readonly overlapEnd: number;
  /** The displays share a border; a non-touching link only bridges a gap. */
  readonly touching: boolean;
}

/** Edges this close count as one border: monitors are often placed a pixel or two apart. */
export const TOUCH_TOLERANCE = 2;

const near = (a: number, b: number): boolean => Math.abs(a - b) <= TOUCH_TOLERANCE;

function link(
  from: Display,
  to: Display,
  direction: LinkDirection,
  start: number,
  end: number,
  touching: boolean,
): DisplayLink {
  return Object.freeze({
    from: from.id,
    to: to.id,
    direction,
    overlapStart: start,
    overlapEnd: end,
    touching,
  });
}

/** The link from A to B when they share a border, else null. */
function touchingLink(a: Display, b: Display): DisplayLink | null {
  const A = a.bounds;
  const B = b.bounds;
  const left = Math.max(A.x, B.x);
  const right = Math.min(rectRight(A), rectRight(B));
  if (left < right) {
    if (near(rectBottom(A), B.y)) return link(a, b, "down", left, right, true);
    if (near(rectBottom(B), A.y)) return link(a, b, "up", left, right, true);
  }
  const top = Math.max(A.y, B.y);
  const bottom = Math.min(rectBottom(A), rectBottom(B));
  if (top < bottom) {
    if (near(rectRight(A), B.x)) return link(a, b, "right", top, bottom, true);
    if (near(rectRight(B), A.x)) return link(a, b, "left", top, bottom, true);
  }
  return null;
}

const centre = (r: Rect) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

/** A bridge to the display whose centre is nearest; the first of equals wins. */
function bridgeLink(from: Display, displays: readonly Display[]): DisplayLink | null {
  const c = centre(from.bounds);
  let best: Display | null = null;
  let bestDistance = Infinity;
  for (const other of displays) {
    if (other.id === from.id) continue;
    const o = centre(other.bounds);
    const distance = (o.x - c.x) ** 2 + (o.y - c.y) ** 2;
    if (distance < bestDistance) {
      best = other;
      bestDistance = distance;
    }
  }
  if (!best) return null;
  const o = centre(best.bounds);
  const B = best.bounds;
  if (Math.abs(o.x - c.x) >= Math.abs(o.y - c.y)) {
    return link(from, best, o.x >= c.x ? "right" : "left", B.y, rectBottom(B), false);
  }
  return link(from, best, o.y >= c.y ? "down" : "up", B.x, rectRight(B), false);
}

/** Distance from a coordinate to a link's interval; 0 inside, ends included. */
function distanceToInterval(l: DisplayLink, coordinate: number): number {
  if (coordinate < l.overlapStart) return l.overlapStart - coordinate;
  if (coordinate > l.overlapEnd) return coordinate - l.overlapEnd;
  return 0;
}

export class DisplayTopology {
  private readonly links: readonly DisplayLink[];
  private readonly list: readonly Display[];

  constructor(displays: readonly Display[]) {
    this.list = Object.freeze([...displays]);
    const links: DisplayLink[] = [];
    for (const a of displays) {
      for (const b of displays) {
        if (a.id === b.id) continue;
        const l = touchingLink(a, b);
        if (l) links.push(l);
      }
    }
    // A display no border reaches still needs a way out, or roaming would strand it.
    const linked = new Set(links.map((l) => l.from));
    for (const d of displays) {
      if (linked.has(d.id)) continue;
      const l = bridgeLink(d, displays);
      if (l) links.push(l);
    }
    this.links = Object.freeze(links);
  }

  get allLinks(): readonly DisplayLink[] {
    return this.links;
  }

  get displays(): readonly Display[] {
    return this.list;
  }

  byId(id: string): Display | null {
    return this.list.find((d) => d.id === id) ?? null;
  }

  linksFrom(id: string): DisplayLink[] {
    return this.links.filter((l) => l.from === id);
  }

  /** The link from one display straight to another, or null. */
  linkBetween(fromId: string, toId: string): DisplayLink | null {
    return this.links.find((l) => l.from === fromId && l.to === toId) ?? null;
  }

  /**
   * The link from `fromId` in `direction` whose interval holds the coordinate, else
   * the one whose interval is nearest to it (first of equals); null when none leads that way.
   */
  linkIn(fromId: string, direction: LinkDirection, coordinate: number): DisplayLink | null {
    let best: DisplayLink | null = null;
    let bestDistance = Infinity;
    for (const l of this.links) {
      if (l.from !== fromId || l.direction !== direction) continue;
      const distance = distanceToInterval(l, coordinate);
      if (distance < bestDistance) {
        best = l;
        bestDistance = distance;
      }
    }
    return best;
  }

  /** The nearest whole coordinate inside the link's interval. */
  crossingPoint(l: DisplayLink, x: number): number {
    return Math.round(clamp(x, l.overlapStart, l.overlapEnd));
  }
}
