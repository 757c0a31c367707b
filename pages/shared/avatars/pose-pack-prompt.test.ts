import { describe, expect, it } from "vitest";

import { findPose, POSES } from "../poses";
import { buildPosePackPrompt, playbackPolicyText } from "./pose-pack-prompt";

// The whole text the user copies, for one pack with a name and notes.
const EVERYDAY_FOR_MIA = `I am making an extended animated pose pack for my desktop companion character.

Please generate ONE image containing a sprite sheet of the character shown in the attached reference image ("Mia") performing 8 new animated poses (4 frames per pose = 32 cells total, 8 columns x 4 rows).

REFERENCE IDENTITY & DESIGN LOCK (CRITICAL):
- The attached image shows the exact design of the character: face, proportions, hair, skin tone, outfit, shoes, accessories and art style.
- Match the character exactly across all 32 cells: the same face, eyes, eyebrows and expressions; the same hair; the same clothing, textures and colour palette; the same linework and soft cel shading.
- Do NOT redesign or modify the character's outfit or features. Only their pose, posture, and facial expression change between actions!

STYLE & FACING:
- A friendly chibi mascot, roughly 3 heads tall, with clean outlines and soft cel shading. Not pixel art, not blurry.
- The character faces right in every cell (three-quarter view, unless the action faces the viewer).
- Both arms and both legs stay visible; the far-side limbs are slightly darker.

CONTENT SAFETY:
- Never generate any image that conflicts with Islamic values. Nudity and sexual imagery are not allowed.

OUTPUT FORMAT:
- A single PNG of exactly 4096x2048 pixels, not a smaller preview.
- An exact 8x4 grid of 32 cells, each 512x512 pixels (matching the exact 512x512 cell geometry of the default companion sprite sheet).
- A transparent background, or a flat #00B140 green and nothing else. Never a drawn grey-and-white checkerboard.
- Nothing but the character: no grid lines, borders, frames, labels, numbers, captions, watermarks, drop shadows, ground lines or speech bubbles.

SIZE AND POSITION INSIDE EACH CELL:
- Character height: 75% of the cell (384 px), never more than 80% (410 px).
- Baseline: the feet stand at 88% of the cell height (451 px from the top), leaving 61 px below it.
- Width: the widest pose at most 80% of the cell (410 px).
- Margin: at least 10% of the cell (51 px) empty on every side.
- No part may touch or cross cell boundaries!

NATURAL MOVEMENT & ACTION TIMING:
- Keep the head and torso centred on each cell's vertical centre line.
- Each pose is 4 frames over 4 consecutive columns: Columns 1–4: Pose A (Frames 1, 2, 3, 4); Columns 5–8: Pose B (Frames 1, 2, 3, 4).
- Calm, human movement: small shifts of weight rather than large bounces.
- Each four-frame sequence is a short action with a beginning, a middle and a settled moment, at a constant size and on a constant baseline.
- Follow each pose's playback policy and its holds.
- In a loop, the last frame of the repeating section leads smoothly back to its first.
- A one-shot pose ends in a stable pose.
- Recovery frames are calmer than the peak.

THE 8 POSES AND 32 CELLS:

Row 1 (Columns 1–4: Sit [sit]; Columns 5–8: Stretch [stretch]):
  Pose A [sit] — "Sit" (Lowering into a comfortable seated rest, then settling into an easy, quiet posture.) [Columns 1 to 4, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.35s, 0.45s, 0.9s, 1.8s; one-shot
    Cell 1 (Col 1): Beginning to sit down, knees bending toward floor
    Cell 2 (Col 2): Settling into seated posture with hands on lap
    Cell 3 (Col 3): Seated breathing, shoulders rising with gentle smile
    Cell 4 (Col 4): Relaxed exhale, resting comfortably at ease
  Pose B [stretch] — "Stretch" (Waking up the shoulders and back with an unhurried overhead stretch.) [Columns 5 to 8, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.35s, 0.75s, 0.4s, 0.9s; one-shot
    Cell 5 (Col 5): Standing upright, raising both arms upward
    Cell 6 (Col 6): Full overhead arch stretch, eyes closed in satisfaction
    Cell 7 (Col 7): Arms beginning to lower, chest relaxed
    Cell 8 (Col 8): Returning to calm standing posture, relaxed blink

Row 2 (Columns 1–4: Yawn [yawn]; Columns 5–8: Laugh [laugh]):
  Pose A [yawn] — "Yawn" (A slow, sleepy yawn, followed by a relaxed blink.) [Columns 1 to 4, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.5s, 0.9s, 0.45s, 0.8s; one-shot
    Cell 1 (Col 1): Eyelids drooping sleepily, raising one hand toward mouth
    Cell 2 (Col 2): Hand cupping mouth, wide open yawn with eyes squeezed shut
    Cell 3 (Col 3): Yawn finishing, lowering hand, mouth closing
    Cell 4 (Col 4): Blinking slowly, drowsy relaxed expression
  Pose B [laugh] — "Laugh" (A warm laugh that builds into a few gentle chuckles, then settles.) [Columns 5 to 8, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.4s, 0.48s, 0.42s, 0.6s; repeat from sequence step 2; exit through frame(s) 4; exit holds 0.8s
    Cell 5 (Col 5): Face breaking into a huge cheerful smile
    Cell 6 (Col 6): Head tilting back in laughter, hands clapping or on stomach
    Cell 7 (Col 7): Shoulders bouncing with chuckle, eyes crinkled in joy
    Cell 8 (Col 8): Beaming happy grin, returning to start of laugh cycle

Row 3 (Columns 1–4: Cry [cry]; Columns 5–8: Angry [angry]):
  Pose A [cry] — "Cry" (A subdued tearful moment with a small sniffle and a gentle wipe.) [Columns 1 to 4, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.65s, 0.9s, 1.1s, 0.9s; repeat from sequence step 2; exit through frame(s) 4; exit holds 1s
    Cell 1 (Col 1): Sad downturned mouth, raising hand to wipe teary eye
    Cell 2 (Col 2): Sniffling softly with quivering shoulders, eyes squeezed shut
    Cell 3 (Col 3): Lowering hand slightly, tear rolling down cheek
    Cell 4 (Col 4): Trembling sad expression, rubbing sleeve to cheek
  Pose B [angry] — "Angry" (A brief, mild sulk: one small stomp, a huff, then easing out of the frown.) [Columns 5 to 8, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.45s, 0.55s, 0.75s, 0.65s; repeat from sequence step 2; exit through frame(s) 4; exit holds 0.8s
    Cell 5 (Col 5): Brows furrowing into an upset frown, crossing arms
    Cell 6 (Col 6): Puffing out cheeks in indignation, stomping right foot
    Cell 7 (Col 7): Turning head away with stubborn huff, arms crossed
    Cell 8 (Col 8): Looking back with determined pout, un-stomping foot

Row 4 (Columns 1–4: Shy [shy]; Columns 5–8: Thinking [thinking]):
  Pose A [shy] — "Shy" (Blushing bashfully and looking away.) [Columns 1 to 4, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.4s, 0.6s, 0.45s, 0.55s; repeat from sequence step 2; exit through frame(s) 4; exit holds 0.7s
    Cell 1 (Col 1): Looking toward viewer with a soft blush appearing on cheeks
    Cell 2 (Col 2): Looking downward and aside, twiddling fingers bashfully
    Cell 3 (Col 3): Turning head slightly away, blush deepening
    Cell 4 (Col 4): Peeking back shyly through eyelashes with gentle timid smile
  Pose B [thinking] — "Thinking" (Pondering with hand on chin and looking up.) [Columns 5 to 8, 4 frames]:
    Playback policy: 1 → 2 → 3 → 4; frame holds 0.4s, 0.7s, 0.75s, 0.45s; repeat from sequence step 2; exit through frame(s) 4; exit holds 0.7s
    Cell 5 (Col 5): Raising one hand toward chin, thoughtful expression
    Cell 6 (Col 6): Finger tapping chin, eyes looking upward to the right
    Cell 7 (Col 7): Tilting head slightly, pondering deeply with pursed lips
    Cell 8 (Col 8): Eyes shifting as idea forms, slight inquisitive nod

ADDITIONAL INSTRUCTIONS: wearing a red scarf

FINAL QUALITY CHECK BEFORE RETURNING THE IMAGE:
- Exactly 32 distinct cells in 8 columns and 4 rows.
- In every row, columns 1–4 hold pose A and columns 5–8 hold pose B.
- Identity, hair, outfit and colours are 100% consistent with the reference and the 12 base poses.
- A transparent background (or flat #00B140) with no borders, lines or labels.
- Margins everywhere, so nothing is clipped.

Please return the finished PNG as a single downloadable image.`;

describe("buildPosePackPrompt", () => {
  it("writes the whole prompt for a pack, with the name and the notes trimmed", () => {
    expect(
      buildPosePackPrompt("everyday", { name: "  Mia ", extras: " wearing a red scarf " }),
    ).toBe(EVERYDAY_FOR_MIA);
  });

  it("leaves out the name and the notes when they are blank", () => {
    const prompt = buildPosePackPrompt("everyday", { name: "   ", extras: "\n" });
    expect(prompt).toContain(
      "a sprite sheet of the character shown in the attached reference image performing 8",
    );
    expect(prompt).not.toContain("ADDITIONAL INSTRUCTIONS");
    expect(prompt).toBe(
      EVERYDAY_FOR_MIA.replace(' ("Mia")', "").replace(
        "ADDITIONAL INSTRUCTIONS: wearing a red scarf\n\n",
        "",
      ),
    );
  });

  it("lays each pack out two poses per row, in pack order", () => {
    const prompt = buildPosePackPrompt("action");
    expect(prompt).toContain(
      "Row 1 (Columns 1–4: Edge Peek [peek]; Columns 5–8: Edge Climb [climb]):",
    );
    expect(prompt).toContain(
      "Row 4 (Columns 1–4: Celebrate [celebrate]; Columns 5–8: Wink [wink]):",
    );
    expect(prompt).toContain(
      "    Cell 8 (Col 8): Opening both eyes again, lowering hand with friendly chuckle",
    );
    expect(() => buildPosePackPrompt("party")).toThrow("Unknown pose pack id: party");
  });
});

describe("playbackPolicyText", () => {
  it("reads a repeating pose with its exit", () => {
    expect(playbackPolicyText(findPose("laugh"))).toBe(
      "1 → 2 → 3 → 4; frame holds 0.4s, 0.48s, 0.42s, 0.6s; repeat from sequence step 2; exit through frame(s) 4; exit holds 0.8s",
    );
  });

  it("reads one-shots, uneven sequences and poses without timing", () => {
    expect(playbackPolicyText(findPose("wink"))).toBe(
      "1 → 2 → 3 → 4; frame holds 0.4s, 0.45s, 0.5s, 0.7s; one-shot",
    );
    expect(playbackPolicyText(findPose("meditate"))).toBe(
      "1 → 2 → 3 → 4 → 3; frame holds 0.55s, 1.2s, 1.5s, 1.2s, 1.5s; repeat from sequence step 2; exit through frame(s) 4; exit holds 0.7s",
    );
    expect(playbackPolicyText(findPose("panic"))).toBe(
      "1 → 2 → 3 → 4; frame holds 0.4s, 0.35s, 0.35s, 0.45s; repeat from sequence step 2",
    );
    expect(playbackPolicyText(undefined)).toBe("Play frames 1–4 once and hold frame 4.");
    expect(playbackPolicyText({ sequence: null })).toBe("Play frames 1–4 once and hold frame 4.");
    // Every catalogue pose has timing.
    for (const pose of POSES) expect(playbackPolicyText(pose)).not.toContain("Play frames");
  });
});
