// The prompt the user takes to an image model of their choice to get a pose-pack sheet
// drawn from a reference picture of their character, and the playback notes it carries.
import { findPose, type PoseId, type PoseSequence } from "../poses";
import { findPosePack } from "./pose-packs";
import { POSE_TEXTS } from "./pose-texts";

const CHROMA_GREEN = "#00B140";

function seconds(values: readonly number[]): string {
  return values.map((s) => `${s}s`).join(", ");
}

function frameNumbers(frames: readonly number[]): string {
  return frames.map((f) => f + 1).join(" → ");
}

/** A pose's playback timing; a pose may have none. */
export interface PlaybackTiming {
  readonly sequence?: PoseSequence | null;
  readonly exit?: PoseSequence | null;
}

/** How a pose plays its four frames, for the artist: order, holds, repeat and exit. */
export function playbackPolicyText(pose: PlaybackTiming | undefined): string {
  const sequence = pose?.sequence;
  if (!sequence) return "Play frames 1–4 once and hold frame 4.";
  const exit = pose.exit;
  let text = `${frameNumbers(sequence.frames)}; frame holds ${seconds(sequence.frameDurations)}; `;
  text +=
    sequence.loopFrom === null ? "one-shot" : `repeat from sequence step ${sequence.loopFrom + 1}`;
  if (exit && exit.frames.length > 0) {
    text += `; exit through frame(s) ${frameNumbers(exit.frames)}; exit holds ${seconds(exit.frameDurations)}`;
  }
  return text;
}

function poseBlock(id: PoseId, side: "A" | "B"): string[] {
  const text = POSE_TEXTS[id];
  const first = side === "A" ? 1 : 5;
  const lines = [
    `  Pose ${side} [${id}] — "${text.label}" (${text.description}) [Columns ${first} to ${first + 3}, 4 frames]:`,
    `    Playback policy: ${playbackPolicyText(findPose(id))}`,
  ];
  text.frames.forEach((frame, k) =>
    lines.push(`    Cell ${first + k} (Col ${first + k}): ${frame}`),
  );
  return lines;
}

export interface PosePackPromptOptions {
  /** The character's name, as the user calls it. */
  readonly name?: string;
  /** Extra notes for the artist. */
  readonly extras?: string;
}

export function buildPosePackPrompt(packId: string, options: PosePackPromptOptions = {}): string {
  const pack = findPosePack(packId);
  const name = options.name?.trim();
  const extras = options.extras?.trim();
  const subject = `the character shown in the attached reference image${name ? ` ("${name}")` : ""}`;

  const rows: string[] = [];
  for (let r = 1; r <= 4; r++) {
    const a = pack.poses[2 * r - 2];
    const b = pack.poses[2 * r - 1];
    rows.push(
      [
        `Row ${r} (Columns 1–4: ${POSE_TEXTS[a].label} [${a}]; Columns 5–8: ${POSE_TEXTS[b].label} [${b}]):`,
        ...poseBlock(a, "A"),
        ...poseBlock(b, "B"),
      ].join("\n"),
    );
  }

  const blocks = [
    "I am making an extended animated pose pack for my desktop companion character.",
    `Please generate ONE image containing a sprite sheet of ${subject} performing 8 new animated poses (4 frames per pose = 32 cells total, 8 columns x 4 rows).`,
    [
      "REFERENCE IDENTITY & DESIGN LOCK (CRITICAL):",
      "- The attached image shows the exact design of the character: face, proportions, hair, skin tone, outfit, shoes, accessories and art style.",
      "- Match the character exactly across all 32 cells: the same face, eyes, eyebrows and expressions; the same hair; the same clothing, textures and colour palette; the same linework and soft cel shading.",
      "- Do NOT redesign or modify the character's outfit or features. Only their pose, posture, and facial expression change between actions!",
    ].join("\n"),
    [
      "STYLE & FACING:",
      "- A friendly chibi mascot, roughly 3 heads tall, with clean outlines and soft cel shading. Not pixel art, not blurry.",
      "- The character faces right in every cell (three-quarter view, unless the action faces the viewer).",
      "- Both arms and both legs stay visible; the far-side limbs are slightly darker.",
    ].join("\n"),
    [
      "CONTENT SAFETY:",
      "- Never generate any image that conflicts with Islamic values. Nudity and sexual imagery are not allowed.",
    ].join("\n"),
    [
      "OUTPUT FORMAT:",
      "- A single PNG of exactly 4096x2048 pixels, not a smaller preview.",
      "- An exact 8x4 grid of 32 cells, each 512x512 pixels (matching the exact 512x512 cell geometry of the default companion sprite sheet).",
      `- A transparent background, or a flat ${CHROMA_GREEN} green and nothing else. Never a drawn grey-and-white checkerboard.`,
      "- Nothing but the character: no grid lines, borders, frames, labels, numbers, captions, watermarks, drop shadows, ground lines or speech bubbles.",
    ].join("\n"),
    [
      "SIZE AND POSITION INSIDE EACH CELL:",
      "- Character height: 75% of the cell (384 px), never more than 80% (410 px).",
      "- Baseline: the feet stand at 88% of the cell height (451 px from the top), leaving 61 px below it.",
      "- Width: the widest pose at most 80% of the cell (410 px).",
      "- Margin: at least 10% of the cell (51 px) empty on every side.",
      "- No part may touch or cross cell boundaries!",
    ].join("\n"),
    [
      "NATURAL MOVEMENT & ACTION TIMING:",
      "- Keep the head and torso centred on each cell's vertical centre line.",
      "- Each pose is 4 frames over 4 consecutive columns: Columns 1–4: Pose A (Frames 1, 2, 3, 4); Columns 5–8: Pose B (Frames 1, 2, 3, 4).",
      "- Calm, human movement: small shifts of weight rather than large bounces.",
      "- Each four-frame sequence is a short action with a beginning, a middle and a settled moment, at a constant size and on a constant baseline.",
      "- Follow each pose's playback policy and its holds.",
      "- In a loop, the last frame of the repeating section leads smoothly back to its first.",
      "- A one-shot pose ends in a stable pose.",
      "- Recovery frames are calmer than the peak.",
    ].join("\n"),
    ["THE 8 POSES AND 32 CELLS:", "", rows.join("\n\n")].join("\n"),
  ];
  if (extras) blocks.push(`ADDITIONAL INSTRUCTIONS: ${extras}`);
  blocks.push(
    [
      "FINAL QUALITY CHECK BEFORE RETURNING THE IMAGE:",
      "- Exactly 32 distinct cells in 8 columns and 4 rows.",
      "- In every row, columns 1–4 hold pose A and columns 5–8 hold pose B.",
      "- Identity, hair, outfit and colours are 100% consistent with the reference and the 12 base poses.",
      `- A transparent background (or flat ${CHROMA_GREEN}) with no borders, lines or labels.`,
      "- Margins everywhere, so nothing is clipped.",
    ].join("\n"),
    "Please return the finished PNG as a single downloadable image.",
  );
  return blocks.join("\n\n");
}
