// What the controller is doing on a tick is one mode out of a fixed ladder; each mode
// owns the character for that tick and everything below it waits.
import type { AnimationPlayer } from "../../engine/animation-player";
import type { BehaviourEngine } from "../../engine/behaviour-engine";
import type { IdleDetector } from "../../engine/idle-detector";
import type { Movement } from "../../engine/movement";
import type { ReminderController } from "../../reminders/reminder-controller";
import type { Settings } from "../../../shared/settings/settings-model";
import type { AwayStages } from "../away-stages";
import type { DisplayControl } from "../display-control";
import type { HandoverControl } from "../handover-control";
import type { PointerControl } from "../pointer-control";

/** Every mode, highest priority first (the ladder keeps this order). */
export const MODE_ORDER = [
  "reminders-only",
  "away",
  "away-transition",
  "handover",
  "reminder-performance",
  "display-travel",
  "partner-visit",
  "drag",
  "free",
] as const;
export type ModeName = (typeof MODE_ORDER)[number];

export interface ControllerMode {
  readonly name: ModeName;
  isActive(): boolean;
  update(delta: number): void;
  /** Seconds until this mode next needs a tick while nothing moves (infinite when never). */
  nextDue?(): number;
}

/** What the modes may read and drive; the controller hands itself over through this. */
export interface ModeContext {
  readonly movement: Movement;
  readonly player: AnimationPlayer;
  readonly behaviour: BehaviourEngine;
  readonly idle: IdleDetector;
  readonly displays: DisplayControl;
  readonly pointer: PointerControl;
  readonly reminders: ReminderController;
  readonly away: AwayStages;
  readonly handover: HandoverControl;
  roamMode(): Settings["behavior"]["roamMode"];
  /** Wandering, poses on their own and display roaming are allowed. */
  isAutonomous(): boolean;
  isSleeping(): boolean;
  isSleepEnabled(): boolean;
  fallAsleep(): void;
  wakeUp(): void;
}
