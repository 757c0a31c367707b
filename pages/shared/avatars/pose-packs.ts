// Pose packs: eight extra poses drawn by an outside image model onto one sheet of
// 4 frames per pose, and where each pose's frames sit on that sheet.
import type { PoseId } from "../poses";

export interface PosePack {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  /** In pack order: the sheet's rows hold them two by two (or one by one, 4x8). */
  readonly poses: readonly PoseId[];
}

export const POSE_PACKS: readonly PosePack[] = Object.freeze([
  {
    id: "everyday",
    name: "Everyday & Relaxing",
    description:
      "Casual, relaxing, and expressive daily poses (sit, stretch, yawn, laugh, cry, angry, shy, thinking).",
    poses: ["sit", "stretch", "yawn", "laugh", "cry", "angry", "shy", "thinking"],
  },
  {
    id: "focus",
    name: "Focus & Breaktime",
    description:
      "Work, study, and breaktime habits (bored, exercise, meditate, eat, coffee, reading, listening, speaking).",
    poses: ["bored", "exercise", "meditate", "eat", "coffee", "reading", "listening", "speaking"],
  },
  {
    id: "action",
    name: "Action & Expressive",
    description:
      "Dynamic edge climbs, flying, panic dashes, and high-energy reactions (peek, climb, fly, dizzy, facepalm, panic, celebrate, wink).",
    poses: ["peek", "climb", "fly", "dizzy", "facepalm", "panic", "celebrate", "wink"],
  },
] as const satisfies readonly PosePack[]);

export type SheetOrientation = "8x4" | "4x8";

export const POSE_PACK_SHEET = Object.freeze({
  width: 4096,
  height: 2048,
  columns: 8,
  rows: 4,
  cell: 512,
  framesPerPose: 4,
});

export interface PoseCell {
  readonly poseId: PoseId;
  /** 0 to 3. */
  readonly frame: number;
}

export function findPosePack(packId: string): PosePack {
  const pack = POSE_PACKS.find((p) => p.id === packId);
  if (!pack) throw new Error(`Unknown pose pack id: ${packId}`);
  return pack;
}

/**
 * The pose and frame of every cell, in row-major order. "8x4": four rows of eight, two
 * poses side by side per row; "4x8": eight rows of four, one pose per row.
 */
export function posePackCellLayout(
  packId: string,
  orientation: SheetOrientation = "8x4",
): PoseCell[] {
  const { poses } = findPosePack(packId);
  const frames = POSE_PACK_SHEET.framesPerPose;
  const columns = orientation === "8x4" ? 8 : 4;
  const cells: PoseCell[] = [];
  for (let index = 0; index < poses.length * frames; index++) {
    const row = Math.floor(index / columns);
    const column = index % columns;
    const pose = orientation === "8x4" ? 2 * row + Math.floor(column / frames) : row;
    cells.push({ poseId: poses[pose], frame: column % frames });
  }
  return cells;
}
