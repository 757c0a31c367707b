// The narrow views of the player, the movement and the floor that autonomous
// behaviour needs. The real AnimationPlayer, Movement and Boundaries satisfy them
// structurally; tests may hand in the real ones too.
import type { Point } from "../../shared/geometry";
import type { PlayOptions, Sequence } from "./animation-player";
import type { Direction, MovementMode, OnSettled } from "./movement";

/** Uniform in [0, 1). */
export type RandomSource = () => number;

/** Wall-clock milliseconds. */
export type WallClock = () => number;

export interface BehaviourPlayer {
  has(name: string): boolean;
  play(name: string, options?: PlayOptions): boolean;
  playSequence(name: string, sequence: Sequence, options?: PlayOptions): boolean;
  readonly currentName: string;
}

export interface BehaviourMovement {
  getSnapshot(): {
    readonly position: Readonly<Point>;
    readonly direction: Direction;
    readonly mode: MovementMode;
  };
  walkTo(x: number, onSettled: OnSettled): void;
  stop(): void;
  setPosition(p: Point, mode?: MovementMode): void;
  faceToward(x: number): void;
  getRunSpeed(): number;
}

/** The walkable floor: x range of the box's left edge, the floor's y and the work area's top. */
export interface BehaviourFloor {
  readonly minX: number;
  readonly maxX: number;
  readonly minY: number;
  readonly groundY: number;
}

export function uniform(random: RandomSource, lo: number, hi: number): number {
  return lo + random() * (hi - lo);
}

/** Movement only turns toward a point; a point far out on that side gives the direction. */
export function face(movement: BehaviourMovement, direction: Direction): void {
  movement.faceToward(direction === "left" ? -Number.MAX_VALUE : Number.MAX_VALUE);
}
