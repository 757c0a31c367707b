// The pose catalogue: the 24 extra poses a character may have, as data. The
// behaviour engine plays each pose by frame sequence; fps and loop are only what a
// pose pack writes into its manifest.

export type PoseMotionKind = "stationary" | "edge-peek" | "edge-climb" | "fly" | "roam-dash";

/** A play-once or repeating walk over a pose's frames (see AnimationPlayer.playSequence). */
export interface PoseSequence {
  readonly frames: readonly number[];
  /** Index into `frames` from which the sequence repeats; null plays it once. */
  readonly loopFrom: number | null;
  /** Seconds, one per element of `frames`. */
  readonly frameDurations: readonly number[];
}

export interface PoseDefinition {
  readonly id: PoseId;
  readonly motionKind: PoseMotionKind;
  /** Share in the weighted draw of ambient poses. */
  readonly weight: number;
  readonly fps: number;
  readonly loop: boolean;
  readonly sequence: PoseSequence;
  /** Play-once tail shown when a repeating pose ends; null when it has none. */
  readonly exit: PoseSequence | null;
}

/** Every pose animation has exactly this many source frames, drawn facing right. */
export const POSE_SOURCE_FRAMES = 4;
export const POSE_SOURCE_FACING = "right";

export const POSE_IDS = [
  "sit",
  "stretch",
  "yawn",
  "laugh",
  "cry",
  "angry",
  "shy",
  "thinking",
  "bored",
  "exercise",
  "meditate",
  "eat",
  "coffee",
  "reading",
  "listening",
  "speaking",
  "peek",
  "climb",
  "fly",
  "dizzy",
  "facepalm",
  "panic",
  "celebrate",
  "wink",
] as const;

export type PoseId = (typeof POSE_IDS)[number];

type Row = [
  id: PoseId,
  motionKind: PoseMotionKind,
  weight: number,
  fps: number,
  loop: boolean,
  frames: number[],
  loopFrom: number | null,
  frameDurations: number[],
  exit: [frame: number, seconds: number] | null,
];

const FOUR = [0, 1, 2, 3];

// prettier-ignore
const ROWS: Row[] = [
  ["sit",       "stationary", 10, 4, false, FOUR, null, [0.35, 0.45, 0.9, 1.8],  null],
  ["stretch",   "stationary",  8, 4, false, FOUR, null, [0.35, 0.75, 0.4, 0.9],  null],
  ["yawn",      "stationary",  7, 4, false, FOUR, null, [0.5, 0.9, 0.45, 0.8],   null],
  ["laugh",     "stationary",  8, 6, true,  FOUR, 1,    [0.4, 0.48, 0.42, 0.6],  [3, 0.8]],
  ["cry",       "stationary",  4, 4, true,  FOUR, 1,    [0.65, 0.9, 1.1, 0.9],   [3, 1.0]],
  ["angry",     "stationary",  5, 5, true,  FOUR, 1,    [0.45, 0.55, 0.75, 0.65], [3, 0.8]],
  ["shy",       "stationary",  7, 4, true,  FOUR, 1,    [0.4, 0.6, 0.45, 0.55],  [3, 0.7]],
  ["thinking",  "stationary",  8, 4, true,  FOUR, 1,    [0.4, 0.7, 0.75, 0.45],  [3, 0.7]],
  ["bored",     "stationary",  7, 4, true,  FOUR, 1,    [0.45, 1.0, 0.4, 0.65],  [3, 0.7]],
  ["exercise",  "stationary",  6, 5, true,  FOUR, 1,    [0.45, 0.42, 0.42, 0.8], [3, 0.9]],
  ["meditate",  "stationary",  8, 4, true,  [0, 1, 2, 3, 2], 1, [0.55, 1.2, 1.5, 1.2, 1.5], [3, 0.7]],
  ["eat",       "stationary",  8, 5, true,  FOUR, 1,    [0.6, 0.55, 0.9, 0.65],  [3, 0.8]],
  ["coffee",    "stationary",  9, 4, true,  FOUR, 0,    [1.1, 0.8, 0.65, 1.2],   [3, 0.7]],
  ["reading",   "stationary",  8, 4, true,  FOUR, 0,    [1.2, 1.2, 0.7, 0.75],   [1, 1.1]],
  ["listening", "stationary",  7, 4, true,  FOUR, 1,    [0.7, 0.75, 0.75, 1.0],  [3, 0.9]],
  ["speaking",  "stationary",  6, 5, true,  FOUR, 1,    [0.65, 0.7, 0.8, 1.1],   [3, 1.1]],
  ["peek",      "edge-peek",   5, 4, false, FOUR, null, [0.5, 0.45, 0.55, 0.7],  null],
  ["climb",     "edge-climb",  4, 5, true,  FOUR, 1,    [0.35, 0.4, 0.35, 0.55], [3, 0.7]],
  ["fly",       "fly",         4, 5, true,  FOUR, 0,    [0.5, 0.45, 0.4, 0.55],  [3, 0.7]],
  ["dizzy",     "stationary",  5, 5, true,  [0, 1, 2], 1, [0.5, 0.35, 0.35],     [3, 1.1]],
  ["facepalm",  "stationary",  6, 4, false, FOUR, null, [0.35, 0.35, 0.6, 0.75], null],
  ["panic",     "roam-dash",   4, 6, true,  FOUR, 1,    [0.4, 0.35, 0.35, 0.45], null],
  ["celebrate", "stationary",  7, 5, false, FOUR, null, [0.35, 0.45, 0.55, 0.75], null],
  ["wink",      "stationary",  8, 4, false, FOUR, null, [0.4, 0.45, 0.5, 0.7],   null],
];

function freezeSequence(sequence: PoseSequence): PoseSequence {
  return Object.freeze({
    frames: Object.freeze([...sequence.frames]),
    loopFrom: sequence.loopFrom,
    frameDurations: Object.freeze([...sequence.frameDurations]),
  });
}

/** The catalogue, in its fixed order. */
export const POSES: readonly PoseDefinition[] = Object.freeze(
  ROWS.map(([id, motionKind, weight, fps, loop, frames, loopFrom, frameDurations, exit]) =>
    Object.freeze({
      id,
      motionKind,
      weight,
      fps,
      loop,
      sequence: freezeSequence({ frames, loopFrom, frameDurations }),
      exit:
        exit && freezeSequence({ frames: [exit[0]], loopFrom: null, frameDurations: [exit[1]] }),
    }),
  ),
);

const BY_ID = new Map<string, PoseDefinition>(POSES.map((pose) => [pose.id, pose]));

export function isPoseId(name: string): name is PoseId {
  return BY_ID.has(name);
}

export function findPose(name: string): PoseDefinition | undefined {
  return BY_ID.get(name);
}
