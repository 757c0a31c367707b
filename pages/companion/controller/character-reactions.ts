// The character's reactions (clicks, pokes, activity poses) and its sleep: falling asleep
// when the user is away for long, waking for whatever wants it.
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";
import { Priority, type AnimationPlayer } from "../engine/animation-player";
import type { BehaviourEngine } from "../engine/behaviour-engine";
import type { IdleDetector } from "../engine/idle-detector";
import { playThrough } from "../engine/play-through";
import type { ReminderController } from "../reminders/reminder-controller";
import type { TickSource } from "./controller-deps";

export interface ReactionHost {
  readonly player: AnimationPlayer;
  readonly behaviour: BehaviourEngine;
  readonly idle: Pick<IdleDetector, "markActive">;
  readonly reminders: Pick<ReminderController, "checkNow">;
  readonly clock: Pick<TickSource, "wake">;
  roamMode(): Settings["behavior"]["roamMode"];
  isTravelling(): boolean;
  isDisposed(): boolean;
  /** Tagged "STATE". */
  readonly log: PageLogger;
}

export class CharacterReactions {
  private sleeping = false;

  constructor(private readonly host: ReactionHost) {}

  get isSleeping(): boolean {
    return this.sleeping;
  }

  /** The common path of clicks, pokes and activity poses. */
  playReaction(animation: string): void {
    const { host } = this;
    if (host.roamMode() === "reminders-only") return;
    host.idle.markActive();
    this.wakeUp();
    if (host.isTravelling()) return;
    host.behaviour.interrupt();
    // A looping clip is played through once, so that idle comes back afterwards.
    playThrough(host.player, animation, {
      priority: Priority.REACTION,
      restart: true,
      onFinish: () => host.player.play("idle", { priority: Priority.AMBIENT, force: true }),
    });
  }

  /** Starts a pose of the catalogue now, as activity pose rules ask; false when refused. */
  startPose(id: string): boolean {
    const started = this.host.behaviour.triggerPose(id);
    this.host.clock.wake();
    return started;
  }

  /**
   * The machine woke from suspend (the core said so, or the wall clock ran ahead of the
   * monotonic one): whoever woke it is at the computer.
   */
  catchUpAfterSleep(fromCore: boolean): void {
    if (this.host.isDisposed()) return;
    // The clock-gap path has just checked the schedules itself.
    if (fromCore) this.host.reminders.checkNow();
    this.host.idle.markActive();
    this.wakeUp();
  }

  fallAsleep(): void {
    if (this.sleeping) return;
    this.sleeping = true;
    this.host.behaviour.interrupt();
    this.host.log.info("Companion is sleeping");
    this.host.player.play("sleep", { priority: Priority.NORMAL, force: true });
  }

  wakeUp(): void {
    if (!this.sleeping) return;
    this.sleeping = false;
    this.host.log.info("Companion woke up");
    const { player } = this.host;
    player.play("wake", {
      priority: Priority.REACTION,
      force: true,
      onFinish: () => player.play("idle", { priority: Priority.AMBIENT, force: true }),
    });
  }
}
