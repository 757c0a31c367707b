// How the character answers the pointer, as data and pure decisions, so the controller
// only carries them out: which animation a click, double click, hover, pet or poke burst
// plays, how a moving or airborne character is put back on the floor first, what a drag
// ends with, and when the character looks at the cursor.
import type { PoseMotionKind } from "../../shared/poses";
import type { Settings } from "../../shared/settings/settings-model";
import type { MovementMode } from "./movement";

export type ReactionEvent = "click" | "doubleClick" | "hoverLinger" | "pet" | "pokeBurst";

/**
 * "varied": any candidate the character can play, never the previous click's twice in a
 * row while others remain. "first": the first candidate the character can play.
 */
export type ReactionRule =
  | { readonly pick: "varied"; readonly candidates: readonly string[] }
  | { readonly pick: "first"; readonly candidates: readonly string[] };

export const POINTER_REACTIONS: Readonly<Record<ReactionEvent, ReactionRule>> = Object.freeze({
  click: { pick: "varied", candidates: ["happy", "laugh", "wink", "celebrate"] },
  doubleClick: { pick: "first", candidates: ["surprised", "dizzy", "jump"] },
  hoverLinger: { pick: "first", candidates: ["shy", "wink", "listening", "wave"] },
  pet: { pick: "first", candidates: ["laugh", "happy", "stretch"] },
  pokeBurst: { pick: "first", candidates: ["angry", "facepalm", "cry", "panic", "surprised"] },
});

/** Usually the main player's `has` and the behaviour engine's `isSnoozed`. */
export interface ReactionAvailability {
  has(name: string): boolean;
  isSnoozed(name: string): boolean;
}

export interface ReactionChoice {
  /** The animation the previous click played, left out when others remain. */
  readonly previousClick: string | null;
  /** Uniform in [0, 1). */
  readonly random: () => number;
}

/** The animation to play for a pointer event. */
export function chooseReaction(
  event: ReactionEvent,
  availability: ReactionAvailability,
  choice: ReactionChoice,
): string {
  const rule = POINTER_REACTIONS[event];
  const playable = rule.candidates.filter(
    (name) => availability.has(name) && !availability.isSnoozed(name),
  );
  if (rule.pick === "first") {
    if (playable.length > 0) return playable[0];
    const last = rule.candidates[rule.candidates.length - 1];
    return availability.has(last) ? last : "happy";
  }
  if (playable.length === 0) return availability.has("happy") ? "happy" : "idle";
  const pool =
    playable.length > 1 ? playable.filter((name) => name !== choice.previousClick) : playable;
  const index = Math.min(pool.length - 1, Math.max(0, Math.floor(choice.random() * pool.length)));
  return pool[index];
}

/** A pose interrupted by the user stays away this long. */
export const INTERRUPTED_POSE_SNOOZE_MS = 60 * 60 * 1000;

export interface FloorState {
  readonly activePoseId: string | null;
  readonly activeMotionKind: PoseMotionKind | null;
  readonly grounded: boolean;
}

export interface FloorPlan {
  /** Snooze this pose for `INTERRUPTED_POSE_SNOOZE_MS`. */
  readonly snoozePose: string | null;
  /**
   * Interrupt the behaviour engine, put the character on the floor at its x in mode
   * "idle" and forget a remembered fall: a landing played on the next tick would
   * otherwise cut off the reaction.
   */
  readonly placeOnFloor: boolean;
}

/** What to do before a reaction so that it plays on the floor, not mid-air or mid-walk. */
export function backToFloor(state: FloorState): FloorPlan {
  const moving =
    state.activePoseId !== null &&
    state.activeMotionKind !== null &&
    state.activeMotionKind !== "stationary";
  return {
    snoozePose: moving ? state.activePoseId : null,
    placeOnFloor: !state.grounded || state.activePoseId !== null,
  };
}

export interface DragEndState {
  readonly activePoseId: string | null;
  /** After the movement was released. */
  readonly grounded: boolean;
}

export interface DragEndPlan {
  /** Snooze this pose for `INTERRUPTED_POSE_SNOOZE_MS` and interrupt the behaviour engine. */
  readonly snoozePose: string | null;
  /** Played at `REACTION` with `force`. */
  readonly animation: "fall" | "land";
  /** Off the floor the landing follows when the character reaches it. */
  readonly rememberFall: boolean;
  /** `land` is followed by `idle` at `AMBIENT` with `force`. */
  readonly thenIdle: boolean;
}

export function dragEndPlan(state: DragEndState): DragEndPlan {
  return {
    snoozePose: state.activePoseId,
    animation: state.grounded ? "land" : "fall",
    rememberFall: !state.grounded,
    thenIdle: state.grounded,
  };
}

export interface LookState {
  /** Reported near by the pointer interaction (which reports only with tracking on). */
  readonly near: boolean;
  readonly roamMode: Settings["behavior"]["roamMode"];
  readonly movementMode: MovementMode;
}

/** Only a character standing still turns toward the cursor; a walk keeps its heading. */
export function shouldLookAtCursor(state: LookState): boolean {
  return state.near && state.roamMode !== "reminders-only" && state.movementMode === "idle";
}
