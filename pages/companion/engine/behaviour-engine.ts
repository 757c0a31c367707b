// The character's own life when nobody interacts with it: pauses, walks and poses,
// paced by the chosen activity intensity.
import type { PageLogger } from "../../shared/logger";
import {
  findPose,
  POSES,
  type PoseDefinition,
  type PoseId,
  type PoseMotionKind,
} from "../../shared/poses";
import { Priority, type PlayOptions } from "./animation-player";
import {
  face,
  uniform,
  type BehaviourFloor,
  type BehaviourMovement,
  type BehaviourPlayer,
  type RandomSource,
  type WallClock,
} from "./behaviour-ports";
import {
  ADAPTIVE_MAX_PERIOD,
  ADAPTIVE_MIN_PERIOD,
  ADAPTIVE_START,
  INTENSITY_PROFILES,
  otherIntensities,
  pauseRange,
  type EffectiveIntensity,
  type Intensity,
} from "./intensity";
import { EDGE_SHIFT, isEdgeKind, planPose, poseMotionAt, type PosePlan } from "./pose-motion";
import { Wanderer } from "./wanderer";

export const DEFAULT_SNOOZE_MS = 3_600_000;

export type BehaviourState = "idle" | "walking" | "approaching" | "posing" | "exiting";

/** The picture's sideways shift in character widths, and its tilt in degrees. */
export interface EdgeEffect {
  readonly offset: number;
  readonly tilt: number;
}

export interface BehaviourEngineDeps {
  readonly player: BehaviourPlayer;
  readonly movement: BehaviourMovement;
  readonly floor: BehaviourFloor;
  /** Wall clock for adaptive switches, opportunities and snoozes; tick time comes from update. */
  readonly now: WallClock;
  readonly random: RandomSource;
  /** Tagged "STATE". */
  readonly log: PageLogger;
}

interface ActivePose {
  readonly pose: PoseDefinition;
  readonly plan: PosePlan;
  elapsed: number;
  approaching: boolean;
  exitStarted: boolean;
  /** The sequence was refused, so a play-once pose cannot rely on its end. */
  plain: boolean;
}

const secondsToMs = (s: number) => s * 1000;

export class BehaviourEngine {
  private readonly wanderer: Wanderer;
  private available = new Set<string>();
  private readonly snoozed = new Map<string, number>();
  private lastPose: PoseId | null = null;
  private chosen: Intensity = "normal";
  private effective: EffectiveIntensity = "normal";
  private nextSwitchAt: number | null = null;
  private nextOpportunityAt: number | null = null;
  private pause: number;
  private active: ActivePose | null = null;

  constructor(private readonly deps: BehaviourEngineDeps) {
    this.wanderer = new Wanderer(deps);
    this.pause = this.drawPause();
  }

  get intensity(): Intensity {
    return this.chosen;
  }

  get effectiveIntensity(): EffectiveIntensity {
    return this.effective;
  }

  get activePoseId(): PoseId | null {
    return this.active?.pose.id ?? null;
  }

  get activeMotionKind(): PoseMotionKind | null {
    return this.active?.pose.motionKind ?? null;
  }

  get isActivePoseApproaching(): boolean {
    return this.active?.approaching ?? false;
  }

  get state(): BehaviourState {
    const active = this.active;
    if (!active) return this.wanderer.isWalking ? "walking" : "idle";
    if (active.approaching) return "approaching";
    return active.exitStarted ? "exiting" : "posing";
  }

  /** Seconds left before the next decision under a fixed intensity. */
  get pauseRemaining(): number {
    return this.pause;
  }

  /**
   * Seconds of tick time until update() next has something to decide or advance;
   * infinite while a walk (which the movement steps) or a pose's closing frames (which
   * the player times) are what happens next.
   */
  secondsToNextDecision(): number {
    const active = this.active;
    if (active) {
      if (active.approaching || active.exitStarted) return Number.POSITIVE_INFINITY;
      return Math.max(0, active.plan.duration - active.elapsed);
    }
    if (this.wanderer.isWalking) return Number.POSITIVE_INFINITY;
    if (this.chosen !== "adaptive") return Math.max(0, this.pause);
    const now = this.deps.now();
    const untilMs = (at: number | null) =>
      at === null ? Number.POSITIVE_INFINITY : Math.max(0, at - now) / 1000;
    return Math.min(
      untilMs(this.nextSwitchAt),
      untilMs(this.nextOpportunityAt),
      Math.max(0, this.wanderer.pauseRemaining),
    );
  }

  /** While an edge pose holds on to its edge, its picture leans out toward it. */
  get edgeEffect(): EdgeEffect | null {
    const active = this.active;
    if (!active || active.approaching || !isEdgeKind(active.pose.motionKind)) return null;
    const facing = this.deps.movement.getSnapshot().direction;
    return { offset: facing === "left" ? -EDGE_SHIFT : EDGE_SHIFT, tilt: 0 };
  }

  /** The animation names the character has. */
  setAvailableSlots(names: Iterable<string>): void {
    this.available = new Set(names);
  }

  setIntensity(intensity: Intensity): void {
    if (intensity === this.chosen) return;
    this.chosen = intensity;
    if (intensity === "adaptive") {
      this.effective = ADAPTIVE_START;
      this.nextSwitchAt = this.drawAdaptiveTime();
      this.nextOpportunityAt = this.drawAdaptiveTime();
      this.deps.log.info(`Activity intensity set to adaptive (starting at ${ADAPTIVE_START})`);
    } else {
      this.effective = intensity;
      this.nextSwitchAt = null;
      this.nextOpportunityAt = null;
      this.deps.log.info(`Activity intensity set to ${intensity}`);
    }
    // A long pause from a calmer setting would hide the change for half a minute.
    if (this.pause > pauseRange(this.effective).max) this.pause = this.drawPause();
  }

  update(deltaSeconds: number): void {
    if (!(deltaSeconds >= 0)) return;
    this.switchAdaptiveIntensity();
    // A held or falling character belongs to the user or to gravity; decide nothing now.
    const mode = this.deps.movement.getSnapshot().mode;
    if (mode === "held" || mode === "falling") return;
    if (this.active) {
      this.advancePose(this.active, deltaSeconds);
      return;
    }
    if (this.wanderer.isWalking) {
      this.wanderer.update(deltaSeconds);
      return;
    }
    if (this.chosen === "adaptive") {
      this.adaptiveDecision(deltaSeconds);
      return;
    }
    this.pause -= deltaSeconds;
    if (this.pause > 0) return;
    if (this.tryAmbientPose()) return;
    this.wanderer.update(deltaSeconds);
    this.pause = this.drawPause();
  }

  /** Lets a running pose play to its end without deciding anything new (autonomy off). */
  updateActivePose(deltaSeconds: number): void {
    if (!(deltaSeconds >= 0) || !this.active) return;
    const mode = this.deps.movement.getSnapshot().mode;
    if (mode === "held" || mode === "falling") return;
    this.advancePose(this.active, deltaSeconds);
  }

  interrupt(): void {
    if (this.active) this.interruptPose();
    this.wanderer.interrupt();
    this.restartWaiting();
  }

  /** Starts a pose on request; false when the character cannot or may not play it now. */
  triggerPose(id: string): boolean {
    const pose = findPose(id);
    if (!pose || !this.isPlayable(pose)) return false;
    if (this.active) this.interruptPose();
    else if (this.wanderer.isWalking || this.deps.movement.getSnapshot().mode === "walking") {
      this.wanderer.interrupt();
      this.deps.movement.stop();
    }
    this.startPose(pose);
    return true;
  }

  snoozePose(id: string, milliseconds = DEFAULT_SNOOZE_MS): void {
    this.snoozed.set(id, this.deps.now() + milliseconds);
    this.deps.log.info(`Snoozed pose "${id}" for ${milliseconds}ms`);
  }

  isSnoozed(id: string): boolean {
    const until = this.snoozed.get(id);
    if (until === undefined) return false;
    if (this.deps.now() < until) return true;
    this.snoozed.delete(id);
    return false;
  }

  /** Catalogue poses the character has and may play, the one just played left out when others remain. */
  eligiblePoses(): PoseDefinition[] {
    const eligible = POSES.filter((pose) => this.isPlayable(pose));
    if (eligible.length > 1 && this.lastPose !== null) {
      const fresh = eligible.filter((pose) => pose.id !== this.lastPose);
      if (fresh.length > 0) return fresh;
    }
    return eligible;
  }

  private isPlayable(pose: PoseDefinition): boolean {
    return this.available.has(pose.id) && this.deps.player.has(pose.id) && !this.isSnoozed(pose.id);
  }

  private switchAdaptiveIntensity(): void {
    if (this.chosen !== "adaptive" || this.nextSwitchAt === null) return;
    if (this.deps.now() < this.nextSwitchAt) return;
    const [first, second] = otherIntensities(this.effective);
    this.effective = this.deps.random() < 0.5 ? first : second;
    this.nextSwitchAt = this.drawAdaptiveTime();
    this.deps.log.debug(`Adaptive intensity switched to ${this.effective}`);
  }

  private adaptiveDecision(deltaSeconds: number): void {
    if (this.nextOpportunityAt !== null && this.deps.now() < this.nextOpportunityAt) {
      this.wanderer.update(deltaSeconds);
      return;
    }
    this.nextOpportunityAt = this.drawAdaptiveTime();
    if (this.tryAmbientPose()) return;
    this.wanderer.update(deltaSeconds);
  }

  /** Rolls the profile's pose chance; true when a pose started. */
  private tryAmbientPose(): boolean {
    const eligible = this.eligiblePoses();
    if (eligible.length === 0) return false;
    if (this.deps.random() > INTENSITY_PROFILES[this.effective].poseChance) return false;
    this.startPose(this.pickByWeight(eligible));
    return true;
  }

  private pickByWeight(poses: PoseDefinition[]): PoseDefinition {
    const total = poses.reduce((sum, pose) => sum + pose.weight, 0);
    let r = this.deps.random() * total;
    for (const pose of poses) {
      if (pose.weight >= r) return pose;
      r -= pose.weight;
    }
    return poses[poses.length - 1];
  }

  private startPose(pose: PoseDefinition): void {
    const { movement, floor, random, log, player } = this.deps;
    this.lastPose = pose.id;
    const x = movement.getSnapshot().position.x;
    const plan = planPose(pose.motionKind, x, floor, movement.getRunSpeed(), random);
    const active: ActivePose = {
      pose,
      plan,
      elapsed: 0,
      approaching: plan.approaching,
      exitStarted: false,
      plain: false,
    };
    this.active = active;
    if (plan.edge) face(movement, plan.edge);
    log.debug(
      `Starting autonomous pose "${pose.id}" (${pose.motionKind}, duration=${plan.duration.toFixed(1)}s)`,
    );
    if (!active.approaching) {
      if (plan.travel) face(movement, plan.travel);
      this.playPose(active);
      return;
    }
    player.play("walk", { priority: Priority.NORMAL, force: true });
    movement.walkTo(plan.targetX, (result) => {
      if (this.active !== active) return;
      if (result !== "arrived") {
        this.dropPose();
        return;
      }
      active.approaching = false;
      face(movement, plan.edge!);
      this.playPose(active);
    });
  }

  private playPose(active: ActivePose): void {
    const { pose } = active;
    const playOnce = pose.sequence.loopFrom === null;
    const options: PlayOptions = {
      priority: Priority.NORMAL,
      force: true,
      onFinish: playOnce ? () => this.finishIfActive(active) : undefined,
    };
    if (this.deps.player.playSequence(pose.id, pose.sequence, options)) return;
    active.plain = true;
    this.deps.player.play(pose.id, options);
  }

  private advancePose(active: ActivePose, deltaSeconds: number): void {
    if (active.approaching) return;
    active.elapsed += deltaSeconds;
    const { pose, plan } = active;
    const { movement, floor, player } = this.deps;
    if (player.currentName !== pose.id) {
      // Someone else took the stage without interrupting; the pose is over, and theirs stays.
      this.deps.log.debug(`Autonomous pose "${pose.id}" ended: its animation was replaced`);
      this.clearPose();
      return;
    }
    if (active.exitStarted) return;
    const due = active.elapsed >= plan.duration;
    if (due && pose.exit) {
      active.exitStarted = true;
      movement.setPosition({ x: plan.targetX, y: floor.groundY }, "idle");
      const played = player.playSequence(pose.id, pose.exit, {
        priority: Priority.NORMAL,
        force: true,
        onFinish: () => this.finishIfActive(active),
      });
      if (!played) this.finishPose();
      return;
    }
    const r = plan.duration > 0 ? Math.min(1, active.elapsed / plan.duration) : 1;
    const at = poseMotionAt(pose.motionKind, plan, floor, r);
    if (at) {
      movement.setPosition(at, "walking");
      if (plan.edge) face(movement, plan.edge);
    }
    const endsWithSequence = pose.sequence.loopFrom === null && !active.plain && at === null;
    if (due && !endsWithSequence) this.finishPose();
  }

  private finishIfActive(active: ActivePose): void {
    if (this.active === active) this.finishPose();
  }

  private finishPose(): void {
    const { movement, floor, player } = this.deps;
    movement.setPosition({ x: movement.getSnapshot().position.x, y: floor.groundY }, "idle");
    player.play("idle", { priority: Priority.AMBIENT, force: true });
    this.clearPose();
  }

  /** An approach that did not arrive: the walk was taken over, so the position stays as it is. */
  private dropPose(): void {
    this.deps.player.play("idle", { priority: Priority.AMBIENT, force: true });
    this.clearPose();
  }

  private interruptPose(): void {
    const { movement, floor, player } = this.deps;
    this.active = null;
    movement.setPosition({ x: movement.getSnapshot().position.x, y: floor.groundY }, "idle");
    movement.stop();
    player.play("idle", { priority: Priority.AMBIENT, force: true });
  }

  private clearPose(): void {
    this.active = null;
    this.restartWaiting();
  }

  private restartWaiting(): void {
    this.pause = this.drawPause();
    if (this.chosen === "adaptive") this.nextOpportunityAt = this.drawAdaptiveTime();
  }

  private drawPause(): number {
    const { min, max } = pauseRange(this.effective);
    return uniform(this.deps.random, min, max);
  }

  private drawAdaptiveTime(): number {
    return (
      this.deps.now() +
      secondsToMs(uniform(this.deps.random, ADAPTIVE_MIN_PERIOD, ADAPTIVE_MAX_PERIOD))
    );
  }
}
