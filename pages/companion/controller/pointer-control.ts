// The controller's answers to the pointer: reactions to clicks, petting and poking, the
// drag (pick up, carry, drop), looking at a nearby cursor and the right click.
import type { Point, Rect } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";
import { Priority, type AnimationPlayer } from "../engine/animation-player";
import type { BehaviourEngine } from "../engine/behaviour-engine";
import type { Boundaries } from "../engine/boundaries";
import { CURSOR_MOVED_EVENT, timeoutsFromIntervals } from "../engine/cursor-tracker";
import type { IdleDetector } from "../engine/idle-detector";
import type { Movement } from "../engine/movement";
import {
  PointerInteraction,
  pointerConfigFromSettings,
  type PointerEvents,
} from "../engine/pointer-interaction";
import {
  backToFloor,
  chooseReaction,
  dragEndPlan,
  INTERRUPTED_POSE_SNOOZE_MS,
  shouldLookAtCursor,
  type ReactionEvent,
} from "../engine/reactions";
import { ClickThroughSwitch } from "../engine/window-positioner";
import type { ControllerDeps } from "./controller-deps";

/** What the pointer needs from the controller. */
export interface PointerHost {
  readonly movement: Movement;
  readonly player: AnimationPlayer;
  readonly behaviour: BehaviourEngine;
  readonly boundaries: Boundaries;
  readonly idle: IdleDetector;
  roamMode(): Settings["behavior"]["roamMode"];
  /** The hitbox on screen, or an empty rectangle while the character cannot be touched. */
  screenHitbox(): Rect;
  /** Where the bubble's buttons are on screen, or an empty rectangle. */
  screenButtons(): Rect;
  toLogical(p: Point): Point;
  playReaction(animation: string): void;
  wakeUp(): void;
  /** A drag takes the character away from a reminder, a display travel, a landing. */
  onDragStarted(): void;
  /** The character was dropped: it may now be on another display. */
  onDropped(position: Point): void;
  setFalling(falling: boolean): void;
}

function wakingEvents(wake: () => void, events: PointerEvents): PointerEvents {
  const woken = {} as Record<string, unknown>;
  for (const [name, handler] of Object.entries(events) as Array<
    [string, (...a: never[]) => void]
  >) {
    woken[name] = (...args: never[]) => {
      try {
        handler(...args);
      } finally {
        wake();
      }
    };
  }
  return woken as unknown as PointerEvents;
}

export class PointerControl {
  readonly interaction: PointerInteraction;
  private lastClick: string | null = null;

  constructor(
    private readonly host: PointerHost,
    private readonly deps: ControllerDeps,
    private readonly log: PageLogger,
  ) {
    const clickThrough = new ClickThroughSwitch(deps.bridge.window, log);
    this.interaction = new PointerInteraction({
      hitbox: () => host.screenHitbox(),
      buttons: () => host.screenButtons(),
      toLogical: (p) => host.toLogical(p),
      watchCursor: (intervalMs) => deps.bridge.watchCursor(intervalMs),
      listenCursor: (handler) => deps.bridge.listen(CURSOR_MOVED_EVENT, handler),
      clickThrough,
      timer: timeoutsFromIntervals(deps.timer),
      now: deps.now,
      log: deps.logger("STATE"),
      appLog: log,
      // The pointer acts between ticks: each of its events wakes the clock.
      events: wakingEvents(() => deps.clock.wake(), {
        onClick: () => this.react("click"),
        onDoubleClick: () => this.react("doubleClick"),
        onHoverLinger: () => this.react("hoverLinger"),
        onPet: () => this.react("pet"),
        onPokeBurst: () => this.react("pokeBurst"),
        onRightClick: () => this.openSettings(),
        onDragStart: () => this.dragStart(),
        onDrag: (position) => host.movement.setPosition(position, "held"),
        onDragEnd: () => this.dragEnd(),
        onProximityChange: (near, point) => {
          if (!point) return;
          const movementMode = host.movement.getSnapshot().mode;
          if (shouldLookAtCursor({ near, roamMode: host.roamMode(), movementMode })) {
            host.movement.faceToward(point.x);
          }
        },
        onCursorMoved: (point) => host.idle.observeCursor(point),
      }),
    });
  }

  get cursor(): Point | null {
    return this.interaction.cursorPosition;
  }
  get isDragging(): boolean {
    return this.interaction.isDragging;
  }

  start(): void {
    this.interaction.start();
  }
  stop(): void {
    this.interaction.stop();
  }
  /** The character moved: a cursor resting where it now stands is over it. */
  recheckHitbox(): void {
    this.interaction.recheckHitbox();
  }
  applySettings(settings: Settings): void {
    this.interaction.setConfig(pointerConfigFromSettings(settings.behavior));
  }

  private react(event: ReactionEvent): void {
    const { host } = this;
    if (host.roamMode() === "reminders-only") return;
    const behaviour = host.behaviour;
    const snapshot = host.movement.getSnapshot();
    // A character in the air or mid-dash comes back to the floor before it reacts.
    const floor = backToFloor({
      activePoseId: behaviour.activePoseId,
      activeMotionKind: behaviour.activeMotionKind,
      grounded: snapshot.grounded,
    });
    if (floor.snoozePose) behaviour.snoozePose(floor.snoozePose, INTERRUPTED_POSE_SNOOZE_MS);
    if (floor.placeOnFloor) {
      behaviour.interrupt();
      host.setFalling(false);
      host.movement.setPosition({ x: snapshot.position.x, y: host.boundaries.groundY }, "idle");
    }
    const name = chooseReaction(
      event,
      { has: (n) => host.player.has(n), isSnoozed: (n) => behaviour.isSnoozed(n) },
      { previousClick: this.lastClick, random: this.deps.random },
    );
    if (event === "click") this.lastClick = name;
    host.playReaction(name);
  }

  private openSettings(): void {
    try {
      this.deps.bridge
        .invoke("open_settings", {})
        .catch((error) => this.log.error("Could not open the settings window", error));
    } catch (error) {
      this.log.error("Could not open the settings window", error);
    }
  }

  private dragStart(): void {
    const { host } = this;
    const pose = host.behaviour.activePoseId;
    if (pose) host.behaviour.snoozePose(pose, INTERRUPTED_POSE_SNOOZE_MS);
    host.onDragStarted();
    host.idle.markActive();
    host.wakeUp();
    host.behaviour.interrupt();
    host.movement.hold();
    host.player.play("dragged", { priority: Priority.REACTION, force: true });
  }

  private dragEnd(): void {
    const { host } = this;
    host.onDropped(host.movement.getSnapshot().position);
    host.movement.release();
    const plan = dragEndPlan({
      activePoseId: host.behaviour.activePoseId,
      grounded: host.movement.getSnapshot().grounded,
    });
    if (plan.snoozePose) {
      host.behaviour.snoozePose(plan.snoozePose, INTERRUPTED_POSE_SNOOZE_MS);
      host.behaviour.interrupt();
    }
    host.player.play(plan.animation, {
      priority: Priority.REACTION,
      force: true,
      onFinish: plan.thenIdle
        ? () => host.player.play("idle", { priority: Priority.AMBIENT, force: true })
        : undefined,
    });
    host.setFalling(plan.rememberFall);
  }
}
