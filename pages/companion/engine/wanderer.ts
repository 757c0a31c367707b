// Walks the character to random places on its floor between pauses of its own.
import type { PageLogger } from "../../shared/logger";
import { Priority } from "./animation-player";
import {
  uniform,
  type BehaviourFloor,
  type BehaviourMovement,
  type BehaviourPlayer,
  type RandomSource,
} from "./behaviour-ports";
import type { WalkResult } from "./movement";

/** Seconds between walks. */
export const WANDER_MIN_PAUSE = 2;
export const WANDER_MAX_PAUSE = 7;
/** A walk shorter than this looks like a twitch, so it is never chosen. */
export const MIN_WALK_DISTANCE = 120;
const TARGET_DRAWS = 8;

export interface WandererDeps {
  readonly movement: BehaviourMovement;
  readonly floor: BehaviourFloor;
  readonly player: Pick<BehaviourPlayer, "play">;
  readonly random: RandomSource;
  /** Tagged "STATE". */
  readonly log: PageLogger;
}

export class Wanderer {
  private pause: number;
  private walking = false;
  /** Identifies the current walk so a late callback of an older one is ignored. */
  private walk = 0;

  constructor(private readonly deps: WandererDeps) {
    this.pause = this.drawPause();
  }

  get isWalking(): boolean {
    return this.walking;
  }

  /** Seconds left before the next walk is tried. */
  get pauseRemaining(): number {
    return this.pause;
  }

  update(deltaSeconds: number): void {
    if (this.walking) return;
    this.pause -= deltaSeconds;
    if (this.pause > 0) return;
    const target = this.pickTarget();
    if (target === null) {
      this.pause = this.drawPause();
      return;
    }
    const { movement, player, log } = this.deps;
    log.debug(`IDLE -> WALKING (target x=${target})`);
    this.walking = true;
    const walk = ++this.walk;
    player.play("walk", { priority: Priority.NORMAL });
    movement.walkTo(target, (result) => this.settled(walk, result));
  }

  /** Ends a walk in progress; its callback sees "cancelled" and draws the next pause. */
  interrupt(): void {
    if (this.walking) this.deps.movement.stop();
    // Movement may already have dropped the walk without telling us; never stay stuck walking.
    if (this.walking) this.settled(this.walk, "cancelled");
  }

  private settled(walk: number, result: WalkResult): void {
    if (walk !== this.walk || !this.walking) return;
    this.walking = false;
    this.pause = this.drawPause();
    this.deps.log.debug(`WALKING -> IDLE (${result})`);
    if (result === "arrived")
      this.deps.player.play("idle", { priority: Priority.AMBIENT, force: true });
  }

  private pickTarget(): number | null {
    const { floor, movement, random } = this.deps;
    const { minX, maxX } = floor;
    if (!(maxX - minX >= MIN_WALK_DISTANCE)) return null;
    const x = movement.getSnapshot().position.x;
    for (let i = 0; i < TARGET_DRAWS; i++) {
      const candidate = Math.round(uniform(random, minX, maxX));
      if (Math.abs(candidate - x) >= MIN_WALK_DISTANCE) return candidate;
    }
    return Math.abs(maxX - x) >= Math.abs(x - minX) ? maxX : minX;
  }

  private drawPause(): number {
    return uniform(this.deps.random, WANDER_MIN_PAUSE, WANDER_MAX_PAUSE);
  }
}
