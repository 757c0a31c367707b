// Where a pose takes the character: its target, duration and facing when it starts,
// and its position along the way for the kinds that move.
import { clamp } from "../../shared/clamp";
import type { Point } from "../../shared/geometry";
import type { PoseMotionKind } from "../../shared/poses";
import { uniform, type BehaviourFloor, type RandomSource } from "./behaviour-ports";
import type { Direction } from "./movement";

/** Seconds a stationary pose runs (a play-once one ends with its sequence instead). */
export const STATIONARY_DURATION = { min: 3, max: 5 };
export const DASH_DISTANCE = { min: 120, max: 220 };
export const FLY_DISTANCE = { min: 100, max: 200 };
export const FLY_DURATION = 4;
export const CLIMB_DURATION = 4;
export const PEEK_DURATION = 3;
/** Arc heights as a share of the floor-to-top distance, kept within sensible pixels. */
export const FLY_ARC = { share: 0.5, min: 60, max: 180 };
export const CLIMB_HEIGHT = { share: 0.6, min: 80, max: 220 };
/** Share of the character's width its picture slides toward the edge it holds on to. */
export const EDGE_SHIFT = 0.12;
/** An edge pose closer than this to its edge starts without walking there. */
const APPROACH_TOLERANCE = 1;

export interface PosePlan {
  /** Seconds. */
  readonly duration: number;
  readonly startX: number;
  readonly targetX: number;
  /** Direction of travel for the moving kinds. */
  readonly travel: Direction | null;
  /** The edge an edge pose holds on to. */
  readonly edge: Direction | null;
  readonly approaching: boolean;
}

export const isEdgeKind = (kind: PoseMotionKind): boolean =>
  kind === "edge-climb" || kind === "edge-peek";

/** Draws the pose's course from where the character stands. */
export function planPose(
  kind: PoseMotionKind,
  x: number,
  floor: BehaviourFloor,
  runSpeed: number,
  random: RandomSource,
): PosePlan {
  const onFloor = (v: number) => clamp(Math.round(v), floor.minX, floor.maxX);
  const still = { startX: x, targetX: x, travel: null, edge: null, approaching: false };
  switch (kind) {
    case "stationary":
      return {
        ...still,
        duration: uniform(random, STATIONARY_DURATION.min, STATIONARY_DURATION.max),
      };
    case "roam-dash":
    case "fly": {
      const travel: Direction = random() < 0.5 ? "left" : "right";
      const range = kind === "fly" ? FLY_DISTANCE : DASH_DISTANCE;
      const distance = uniform(random, range.min, range.max);
      const targetX = onFloor(travel === "left" ? x - distance : x + distance);
      // A dash cut short by the edge keeps its speed, so it is over sooner.
      const duration =
        kind === "fly" ? FLY_DURATION : runSpeed > 0 ? Math.abs(targetX - x) / runSpeed : 0;
      return { ...still, targetX, travel, duration };
    }
    case "edge-climb":
    case "edge-peek": {
      const edge: Direction = x < (floor.minX + floor.maxX) / 2 ? "left" : "right";
      const targetX = edge === "left" ? floor.minX : floor.maxX;
      return {
        ...still,
        targetX,
        edge,
        approaching: Math.abs(targetX - x) > APPROACH_TOLERANCE,
        duration: kind === "edge-climb" ? CLIMB_DURATION : PEEK_DURATION,
      };
    }
  }
}

function rise(
  floor: BehaviourFloor,
  shape: { share: number; min: number; max: number },
  r: number,
): number {
  const height = clamp((floor.groundY - floor.minY) * shape.share, shape.min, shape.max);
  return Math.round(floor.groundY - Math.sin(r * Math.PI) * height);
}

/**
 * The position of a moving pose at progress r (0 .. 1); null for the kinds that stay
 * where they are.
 */
export function poseMotionAt(
  kind: PoseMotionKind,
  plan: PosePlan,
  floor: BehaviourFloor,
  r: number,
): Point | null {
  const along = Math.round(plan.startX + (plan.targetX - plan.startX) * r);
  switch (kind) {
    case "roam-dash":
      return { x: along, y: floor.groundY };
    case "fly":
      return { x: along, y: rise(floor, FLY_ARC, r) };
    case "edge-climb":
      return { x: plan.targetX, y: rise(floor, CLIMB_HEIGHT, r) };
    case "stationary":
    case "edge-peek":
      return null;
  }
}
