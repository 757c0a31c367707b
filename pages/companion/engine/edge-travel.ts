// Carries the character over to a neighbouring display: it walks to the shared border,
// looks, jumps, drops onto the neighbour's floor and recovers. Driven by update(delta).
import type { Display } from "../../shared/displays/display-manager";
import type { Point, Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import { Priority, type PlayOptions } from "./animation-player";
import { Boundaries } from "./boundaries";
import type { DisplayLink, DisplayTopology, LinkDirection } from "./display-topology";
import type { MovementSnapshot, OnSettled } from "./movement";

export type TravelStage =
  "idle" | "approaching_edge" | "looking" | "jumping" | "falling" | "landing" | "recovering";

/** Seconds the character looks across before it jumps. */
export const LOOKING_SECONDS = 0.45;
/** Seconds it stands after landing before travel counts as done. */
export const RECOVERING_SECONDS = 0.35;
/** Absorbs rounding in summed tick deltas so a pause never ends one tick late. */
const EPSILON = 0.000001;

export interface TravelCallbacks {
  /**
   * The character is about to appear on `display`: the caller makes it the current
   * display and sets the boundaries to its work area, so the floor is the destination's.
   */
  onEnterDisplay(display: Display): void;
  /** Travel finished normally; not called when it is cancelled. */
  onComplete(): void;
}

export interface TravelOptions {
  /**
   * Cross to this display only. Without it the link in `direction` in line with the
   * character is taken, whichever display it leads to.
   */
  readonly toId?: string;
}

export interface EdgeTravelDeps {
  readonly topology: DisplayTopology;
  readonly movement: {
    getSnapshot(): MovementSnapshot;
    walkTo(x: number, onSettled: OnSettled): void;
    setPosition(p: Point, mode?: "falling"): void;
    stop(): void;
  };
  readonly player: { play(name: string, options?: PlayOptions): boolean };
  /** The companion's box, read when the landing point is worked out. */
  readonly size: () => Size;
  /** Tagged "MOVE". */
  readonly log: PageLogger;
}

/**
 * Where a landing character is placed on `to`: over the shared interval for "up" and
 * "down" (on the floor, or at the top of the work area to drop from), at the near edge
 * of the floor for "left" and "right"; always inside the destination.
 */
export function landingPoint(l: DisplayLink, to: Display, x: number, size: Size): Point {
  const floor = new Boundaries(to.workArea, size);
  const over = Math.min(Math.max(x, l.overlapStart), l.overlapEnd);
  const p: Point =
    l.direction === "up"
      ? { x: over, y: floor.groundY }
      : l.direction === "down"
        ? { x: over, y: floor.minY }
        : l.direction === "right"
          ? { x: floor.minX, y: floor.groundY }
          : { x: floor.maxX, y: floor.groundY };
  return floor.clampPosition(p);
}

/**
 * Where the walk before the jump ends. Over the shared interval for "up" and "down".
 * For "left" and "right" the border is a vertical line, so the character walks to the
 * end of its own floor on that side: the left edge, or the right edge less its width.
 */
export function approachPoint(
  l: DisplayLink,
  from: Display,
  x: number,
  size: Size,
  topology: DisplayTopology,
): number {
  if (l.direction === "up" || l.direction === "down") return topology.crossingPoint(l, x);
  const floor = new Boundaries(from.workArea, size);
  return l.direction === "left" ? floor.minX : floor.maxX;
}

export class EdgeTravel {
  private stage: TravelStage = "idle";
  private timer = 0;
  private link: DisplayLink | null = null;
  private destination: Display | null = null;
  private callbacks: TravelCallbacks | null = null;
  /** Bumped whenever a travel starts or ends, so a late walk callback is ignored. */
  private journey = 0;
  private approaching = false;

  constructor(private readonly deps: EdgeTravelDeps) {}

  get isActive(): boolean {
    return this.stage !== "idle";
  }

  get currentStage(): TravelStage {
    return this.stage;
  }

  /** The link being travelled, while active. */
  get currentLink(): DisplayLink | null {
    return this.link;
  }

  /**
   * Starts travel from `fromId` towards `direction`; false when no display lies that
   * way. A travel already under way is cancelled first.
   */
  begin(
    fromId: string,
    direction: LinkDirection,
    callbacks: TravelCallbacks,
    options: TravelOptions = {},
  ): boolean {
    const { topology, movement, log } = this.deps;
    const from = topology.byId(fromId);
    const position = movement.getSnapshot().position;
    const coordinate = direction === "up" || direction === "down" ? position.x : position.y;
    const l =
      options.toId === undefined
        ? topology.linkIn(fromId, direction, coordinate)
        : (topology
            .linksFrom(fromId)
            .find((c) => c.direction === direction && c.to === options.toId) ?? null);
    if (!l || !from) {
      log.debug(`No display ${direction} of ${fromId}`);
      return false;
    }
    const destination = topology.byId(l.to);
    if (!destination) return false;
    this.cancel();

    this.link = l;
    this.destination = destination;
    this.callbacks = callbacks;
    const journey = ++this.journey;
    log.info(`Monitor transition requested: ${fromId} -> ${l.to} (${direction})`);
    this.enter("approaching_edge");
    this.deps.player.play("walk", { priority: Priority.NORMAL });
    this.approaching = true;
    movement.walkTo(approachPoint(l, from, position.x, this.deps.size(), topology), () => {
      if (journey !== this.journey) return;
      this.approaching = false;
      this.enter("looking");
    });
    return true;
  }

  update(deltaSeconds: number): void {
    if (this.stage === "idle" || !Number.isFinite(deltaSeconds) || deltaSeconds < 0) return;
    this.timer += deltaSeconds;
    switch (this.stage) {
      case "looking":
        if (this.timer >= LOOKING_SECONDS - EPSILON) this.jump();
        return;
      case "jumping":
      case "falling":
        if (this.deps.movement.getSnapshot().grounded) this.land();
        return;
      case "recovering":
        if (this.timer >= RECOVERING_SECONDS - EPSILON) this.finish();
        return;
      default:
        return;
    }
  }

  /** Stops travel where it stands; the character keeps its place. */
  cancel(): void {
    if (this.stage === "idle") return;
    this.deps.log.info("Monitor transition cancelled");
    const walking = this.approaching;
    this.reset();
    // Left running, the approach walk would carry the character to the border for nothing.
    if (walking) this.deps.movement.stop();
  }

  private jump(): void {
    const { destination, link, callbacks } = this;
    if (!destination || !link || !callbacks) {
      this.reset();
      return;
    }
    this.enter("jumping");
    this.deps.player.play("jump", { priority: Priority.NORMAL });
    const x = this.deps.movement.getSnapshot().position.x;
    callbacks.onEnterDisplay(destination);
    // The callback may have cancelled us; then the character stays where it was put.
    if (this.stage !== "jumping") return;
    this.deps.movement.setPosition(landingPoint(link, destination, x, this.deps.size()), "falling");
    this.enter("falling");
  }

  private land(): void {
    this.enter("landing");
    this.deps.player.play("land", { priority: Priority.NORMAL });
    this.enter("recovering");
  }

  private finish(): void {
    const callbacks = this.callbacks;
    this.deps.log.info("Monitor transition complete");
    this.reset();
    this.deps.player.play("idle", { priority: Priority.AMBIENT, force: true });
    callbacks?.onComplete();
  }

  private reset(): void {
    this.enter("idle");
    this.journey += 1;
    this.approaching = false;
    this.link = null;
    this.destination = null;
    this.callbacks = null;
  }

  private enter(next: TravelStage): void {
    if (next === this.stage) return;
    this.deps.log.debug(`transition ${this.stage} -> ${next}`);
    this.stage = next;
    this.timer = 0;
  }
}
