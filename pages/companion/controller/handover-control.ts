// Hands the desk to another avatar for one performance (or has the character come in
// from the edge for an alarm): drives the handover stage machine, exchanges avatars out
// of sight and makes sure a slow or failing load never leaves the desk empty.
import type { PageLogger } from "../../shared/logger";
import { Priority, type AnimationPlayer } from "../engine/animation-player";
import { outward } from "../engine/away/edge-geometry";
import { Handover, type HandoverStage } from "../engine/away/handover";
import type { Boundaries } from "../engine/boundaries";
import type { Movement } from "../engine/movement";

export interface HandoverHost {
  readonly movement: Movement;
  readonly player: AnimationPlayer;
  readonly boundaries: Boundaries;
  animationSpeed(): number;
  /** Walking speed in px/s of the avatar loaded now. */
  walkSpeed(): number;
  chosenAvatarId(): string;
  loadedAvatarId(): string;
  /**
   * Exchanges the avatar; settles once it is on screen or has failed. An id that cannot be
   * loaded falls back to `fallbackId`.
   */
  swapAvatar(id: string, fallbackId?: string): Promise<void>;
  cancelTravel(): void;
  changed(): void;
  /** Something happened between ticks. */
  wake(): void;
  /** The handover is over (ended or aborted). */
  ended(): void;
}

export class HandoverControl {
  readonly handover: Handover;
  private visitorId: string | null = null;
  /** The stage the last tick acted on, so stages entered between ticks are acted on too. */
  private seenStage: HandoverStage = "idle";
  /** Makes an avatar exchange that settles after an abort or a newer fetch do nothing. */
  private fetchToken = 0;

  constructor(
    private readonly host: HandoverHost,
    private readonly log: PageLogger,
  ) {
    this.handover = new Handover(log);
  }

  get isActive(): boolean {
    return this.handover.isActive;
  }

  get visitor(): string | null {
    return this.visitorId;
  }

  /** The character walks off the nearer edge so that `avatarId` can come in. */
  begin(avatarId: string): void {
    const { host, handover } = this;
    host.cancelTravel();
    this.visitorId = avatarId;
    handover.setSpeed(host.walkSpeed());
    const { x } = host.movement.getSnapshot().position;
    host.movement.stop();
    this.seenStage = "idle";
    handover.start(x, host.boundaries.currentBounds, host.boundaries.companionSize);
    this.log.info(`Handing the desk over to "${avatarId}"`);
    this.update(0);
  }

  update(delta: number): void {
    const { host, handover } = this;
    handover.update(delta, host.boundaries.currentBounds, host.boundaries.companionSize);
    const stage = handover.stage;
    const entered = stage !== this.seenStage;
    this.seenStage = stage;
    if (entered && stage === "swapping") this.fetch(this.visitorId ?? host.chosenAvatarId());
    if (entered && stage === "restoring") this.fetch(host.chosenAvatarId());
    host.movement.setPosition(handover.position, "idle");
    if (stage === "idle") {
      this.end();
      return;
    }
    const out = outward(handover.side) < 0 ? "left" : "right";
    const back = out === "left" ? "right" : "left";
    host.movement.face(handover.facing === "outward" ? out : back);
    const animation = handover.animation;
    if (animation) host.player.play(animation, { priority: Priority.CRITICAL, force: entered });
    host.player.setSpeed(host.animationSpeed() * handover.speedFactor);
    host.changed();
  }

  /** The performance is over: the visitor walks off and the chosen avatar comes back. */
  leave(): void {
    this.handover.leave();
    this.host.wake();
  }

  /** A drag or a new roaming mode: the chosen avatar is back at once, where it stands. */
  abort(): void {
    if (!this.handover.isActive) return;
    this.handover.reset();
    if (this.host.loadedAvatarId() !== this.host.chosenAvatarId()) {
      this.fetchToken += 1;
      void this.host.swapAvatar(this.host.chosenAvatarId());
    }
    this.end();
  }

  private end(): void {
    const { host } = this;
    this.fetchToken += 1;
    this.visitorId = null;
    this.seenStage = "idle";
    host.player.setSpeed(host.animationSpeed());
    host.player.play("idle", { priority: Priority.AMBIENT, force: true });
    this.log.info("Handover finished");
    host.changed();
    host.ended();
  }

  /** Exchanges the avatar out of sight; the handover goes on once it settles either way. */
  private fetch(avatarId: string): void {
    const { host, handover } = this;
    const token = ++this.fetchToken;
    const ready = () => {
      if (token !== this.fetchToken || !handover.isActive) return;
      handover.setSpeed(host.walkSpeed());
      handover.avatarReady();
      host.wake();
    };
    if (host.loadedAvatarId() === avatarId) {
      ready();
      return;
    }
    // A visitor that cannot be loaded gives way to the user's own avatar.
    host.swapAvatar(avatarId, host.chosenAvatarId()).then(ready, ready);
  }
}
