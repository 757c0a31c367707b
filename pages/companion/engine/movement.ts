// Where the character stands: walking toward a target, falling to the floor under
// gravity, or held still while the user drags it. It never asks why it moves.
import { clamp } from "../../shared/clamp";
import type { Point } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { Boundaries } from "./boundaries";

export type Direction = "left" | "right";
export type MovementMode = "idle" | "walking" | "falling" | "held";
export type WalkResult = "arrived" | "cancelled";
export type OnSettled = (result: WalkResult) => void;

export interface MovementSnapshot {
  readonly position: Readonly<Point>;
  readonly direction: Direction;
  readonly mode: MovementMode;
  /** Standing on the floor, within 1 px. */
  readonly grounded: boolean;
}

export interface MovementConfig {
  /** Pixels per second; must be positive. */
  walkSpeed: number;
  /** Used by dashing poses; the walking speed stands in when it is absent. */
  runSpeed?: number | null;
}

/** Pixels per second squared; not scaled by any setting. */
export const GRAVITY = 2400;
/** Pixels per second. */
export const MAX_FALL_SPEED = 2000;

const usableSpeed = (v: unknown): v is number =>
  typeof v === "number" && Number.isFinite(v) && v > 0;

function isValidConfig(config: MovementConfig): boolean {
  const run = config.runSpeed;
  return usableSpeed(config.walkSpeed) && (run === undefined || run === null || usableSpeed(run));
}

export class Movement {
  private x: number;
  private y: number;
  private direction: Direction = "right";
  private mode: MovementMode = "idle";
  private fallSpeed = 0;
  private targetX: number | null = null;
  private onSettled: OnSettled | undefined;
  private walkSpeed: number;
  private runSpeed: number | null;
  private snapshot: MovementSnapshot;
  private readonly listeners = new Set<() => void>();

  /** `log` is tagged "MOVE". The start position is clamped. */
  constructor(
    private readonly boundaries: Boundaries,
    start: Point,
    config: MovementConfig,
    private readonly log: PageLogger,
  ) {
    if (!isValidConfig(config)) {
      throw new RangeError(`Movement speeds must be positive numbers: ${JSON.stringify(config)}`);
    }
    this.walkSpeed = config.walkSpeed;
    this.runSpeed = config.runSpeed ?? null;
    const p = boundaries.clampPosition(start);
    this.x = Number.isFinite(p.x) ? p.x : boundaries.minX;
    this.y = Number.isFinite(p.y) ? p.y : boundaries.groundY;
    this.snapshot = this.buildSnapshot();
  }

  getSnapshot(): MovementSnapshot {
    return this.snapshot;
  }

  /** The listener runs after every change of position, direction, mode or grounding. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Current downward speed in pixels per second. */
  get velocityY(): number {
    return this.fallSpeed;
  }

  /** Replaces walking and running speed; unusable values are refused and logged. */
  setConfig(config: MovementConfig): void {
    if (!isValidConfig(config)) {
      this.log.warn("Ignored unusable movement speeds", config);
      return;
    }
    this.walkSpeed = config.walkSpeed;
    this.runSpeed = config.runSpeed ?? null;
  }

  getWalkSpeed(): number {
    return this.walkSpeed;
  }

  getRunSpeed(): number {
    return this.runSpeed ?? this.walkSpeed;
  }

  /**
   * Walks to x (rounded, kept inside). `onSettled` is called exactly once: "arrived",
   * or "cancelled" when anything else takes over the character first.
   */
  walkTo(x: number, onSettled: OnSettled): void {
    if (this.mode === "held") {
      // The user's drag wins; starting a walk under it would fight the pointer.
      this.log.debug("Walk refused while held");
      onSettled("cancelled");
      return;
    }
    if (!Number.isFinite(x)) {
      this.log.warn("Walk refused: target is not a number", x);
      onSettled("cancelled");
      return;
    }
    const previous = this.takeWalk();
    const target = clamp(Math.round(x), this.boundaries.minX, this.boundaries.maxX);
    this.targetX = target;
    this.onSettled = onSettled;
    this.direction = target < this.x ? "left" : "right";
    this.mode = "walking";
    this.publish();
    previous?.("cancelled");
  }

  /** Turns toward a horizontal screen position without moving. */
  faceToward(x: number): void {
    if (!Number.isFinite(x)) return;
    this.direction = x < this.x + this.boundaries.companionSize.width / 2 ? "left" : "right";
    this.publish();
  }

  /** Turns to face one way without moving (a character walking in or out of sight). */
  face(direction: Direction): void {
    if (direction === this.direction) return;
    this.direction = direction;
    this.publish();
  }

  /** Cancels any walk. */
  stop(): void {
    const previous = this.takeWalk();
    this.publish();
    previous?.("cancelled");
  }

  /**
   * Jumps to a position (clamped). Without a mode the mode is kept, except that an
   * interrupted walk ends in "idle".
   */
  setPosition(p: Point, mode?: MovementMode): void {
    const previous = this.takeWalk();
    const c = this.boundaries.clampPosition({
      x: Number.isFinite(p.x) ? p.x : this.x,
      y: Number.isFinite(p.y) ? p.y : this.y,
    });
    this.x = c.x;
    this.y = c.y;
    if (mode !== undefined) this.mode = mode;
    this.fallSpeed = 0;
    this.publish();
    previous?.("cancelled");
  }

  /** Brings the position back inside after the work area or the size changed. */
  revalidate(): void {
    const from = { x: this.x, y: this.y };
    if (this.boundaries.isWithin(from)) return;
    const to = this.boundaries.clampPosition(from);
    this.log.warn("Position outside work area; correcting", { from, to });
    this.x = to.x;
    this.y = to.y;
    const previous = this.takeWalk();
    this.publish();
    previous?.("cancelled");
  }

  /** Freezes the character for dragging. */
  hold(): void {
    const previous = this.takeWalk();
    this.mode = "held";
    this.fallSpeed = 0;
    this.publish();
    previous?.("cancelled");
  }

  /** Ends a drag; there is no throw, a character let go in the air drops straight down. */
  release(): void {
    if (this.mode !== "held") return;
    this.mode = this.boundaries.isGrounded({ x: this.x, y: this.y }) ? "idle" : "falling";
    this.fallSpeed = 0;
    this.publish();
  }

  update(deltaSeconds: number): void {
    if (this.mode === "held" || !Number.isFinite(deltaSeconds) || deltaSeconds < 0) return;

    if (this.mode === "walking" && this.targetX !== null) {
      const d = this.targetX - this.x;
      const step = this.walkSpeed * deltaSeconds;
      if (Math.abs(d) <= step) {
        this.x = this.targetX;
        const settled = this.onSettled;
        this.targetX = null;
        this.onSettled = undefined;
        this.mode = "idle";
        // Only a work area that shrank during the walk can move this off the target.
        const c = this.boundaries.clampPosition({ x: this.x, y: this.y });
        this.x = c.x;
        this.y = c.y;
        this.publish();
        settled?.("arrived");
        return;
      }
      this.x += Math.sign(d) * step;
      this.direction = d < 0 ? "left" : "right";
    }

    const ground = this.boundaries.groundY;
    if (this.y < ground) {
      // A character can walk while dropping.
      if (this.mode !== "walking") this.mode = "falling";
      this.fallSpeed = Math.min(this.fallSpeed + GRAVITY * deltaSeconds, MAX_FALL_SPEED);
      this.y = Math.min(this.y + this.fallSpeed * deltaSeconds, ground);
      if (this.y >= ground) this.land();
    } else {
      this.land();
    }

    const c = this.boundaries.clampPosition({ x: this.x, y: this.y });
    this.x = c.x;
    this.y = c.y;
    this.publish();
  }

  private land(): void {
    this.fallSpeed = 0;
    if (this.mode === "falling") this.mode = "idle";
  }

  /**
   * Forgets the current walk and hands back its callback. Callers call it only after
   * their own change is complete, so a callback that starts another walk meets a
   * settled state and can never leave a walk without its callback.
   */
  private takeWalk(): OnSettled | undefined {
    const previous = this.onSettled;
    this.onSettled = undefined;
    this.targetX = null;
    if (this.mode === "walking") this.mode = "idle";
    return previous;
  }

  private buildSnapshot(): MovementSnapshot {
    const position = Object.freeze({ x: this.x, y: this.y });
    return Object.freeze({
      position,
      direction: this.direction,
      mode: this.mode,
      grounded: this.boundaries.isGrounded(position),
    });
  }

  /** Listeners hear only real changes: an idle, grounded character costs one comparison. */
  private publish(): void {
    const last = this.snapshot;
    if (
      this.x === last.position.x &&
      this.y === last.position.y &&
      this.direction === last.direction &&
      this.mode === last.mode &&
      this.boundaries.isGrounded(last.position) === last.grounded
    ) {
      return;
    }
    this.snapshot = this.buildSnapshot();
    for (const listener of [...this.listeners]) listener();
  }
}
