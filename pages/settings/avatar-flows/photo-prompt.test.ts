import { describe, expect, it } from "vitest";
import { buildPhotoPrompt } from "./photo-prompt";

// The whole prompt for "Ma" with notes, as the user would paste it.
const EXPECTED = `I am making a small desktop companion character. Please turn the attached photo into ONE image: a sprite sheet of that person as a cute cartoon mascot.

THE PHOTO IS OF A REAL PERSON — the whole point is that the result looks like them:
- Build the face from the photo of the person in the attached photo ("Ma"): face shape, eyes, eyebrows, nose, mouth and skin tone.
- Keep their hair (style, length, parting, colour), glasses, facial hair and any distinctive marks.
- Keep their apparent age, gender presentation, ethnicity and build. Do not "improve" them.
- Simplify the style, never the identity: someone who knows them should recognise them even in a 64-pixel icon.
- Keep the face, hair, outfit and colours exactly the same in all 32 cells.

STYLE:
- A friendly chibi mascot about 3 heads tall, clean outlines, soft cel shading. Not pixel art.
- Facing right in every cell: a three-quarter view, and a near-side view for the run row.
- Both arms and both legs visible; the far-side limbs slightly darker.

CONTENT SAFETY:
Never generate any image that conflicts with Islamic values. Nudity and sexual imagery are not allowed.

OUTPUT FORMAT:
- One PNG of exactly 4096x2048 pixels.
- An exact 8x4 grid: 32 cells of 512x512 pixels each, 8 across and 4 down.
- A transparent background, or flat #00B140 green if transparency is impossible. Never a drawn grey-and-white checkerboard.
- Nothing but the character: no grid lines, labels, numbers, shadows, ground, scenery, speech bubbles or motion trails.

SIZE AND POSITION INSIDE EACH CELL — the most common way this goes wrong, so please measure it:
- Character height: 75% of the cell height (384 px), never more than 80% (410 px).
- Baseline: planted feet at 88% of the way down the cell (451 px from the top, 61 px above the bottom).
- Width: the widest pose at most 80% of the cell width (410 px).
- Margins: at least 10% of the cell (51 px) empty on all four sides. The app cuts the sheet in these margins, so anything reaching into them gets cut off.
- One size for all 32 cells, chosen so that the tallest and the widest pose still fit.

REGISTRATION — rows 1 to 3 are played as loops, so drift here becomes the character visibly sliding sideways on screen and snapping back:
- The head centred on the cell's vertical centre line in every cell.
- Planted feet exactly on the baseline (451 px from the top of the cell).
- Nothing below the baseline.

ROW 2 IS A RUN CYCLE — the part most often got wrong:
- A real run, with an airborne phase: in cells 4 and 8 both feet are off the ground.
- Cells 5 to 8 are cells 1 to 4 with the limbs swapped (left for right), not mirrored images.
- The two legs always distinguishable: the far leg darker, never merged into one.
- Running on the spot: the body stays over the same point of the cell.
- Frame 8 flows straight back into frame 1.

WHAT THE ROWS ARE FOR — this is how the app uses them, so draw for it:
- Row 1 (idle): standing on the desktop and speaking.
- Row 2 (run): walking and running across the screen; the app plays it slower for a jog and faster for a sprint.
- Row 3 (peek / wave): the entrance, peeking around the edge of a display. Draw the full body and no edge: the app clips it.
- Row 4: eight separate poses. Cells 7, 2 and 3 are three moments of one event, being picked up, dropped and landing; the other five (jump, happy, surprised, drink, sleep) are one family of reactions.

THE CELLS, left to right, top to bottom:

Row 1 — Idle / breathing (8 frames of one loop, in order):
   1. relaxed standing, arms loose at the sides
   2. inhale beginning, shoulders starting to rise
   3. chest expanding
   4. full inhale, shoulders at their highest
   5. exhale beginning, shoulders settling
   6. back to relaxed standing
   7. eyelids half-closed, starting a blink
   8. a blink that returns seamlessly to frame 1

Row 2 — Run cycle (jog / sprint) (8 frames of one loop, in order):
   1. RIGHT CONTACT: right heel strikes the ground in front, left leg pushing behind, left arm forward
   2. RIGHT COMPRESSION: weight on the bent right leg, body at its lowest, left knee swinging through
   3. RIGHT PUSH-OFF: right leg straightening behind, driving the body forward and up
   4. AIRBORNE (left knee leading): both feet off the ground, left knee high in front
   5. LEFT CONTACT: left heel strikes the ground in front, right leg pushing behind, right arm forward
   6. LEFT COMPRESSION: weight on the bent left leg, body at its lowest, right knee swinging through
   7. LEFT PUSH-OFF: left leg straightening behind, driving the body forward and up
   8. AIRBORNE (right knee leading): both feet off the ground, right knee high in front

Row 3 — Peeking / waving (8 frames of one loop, in order):
   1. peeking: one hand holding an imaginary screen edge beside the cheek, head tilted out
   2. leaning out a little further, eyes curious and bright
   3. stepping clear, the hand letting go of the edge
   4. the hand rising into a wave
   5. a friendly wave, hand high and open
   6. the wave swinging back the other way
   7. the hand lowering toward the imaginary edge again
   8. back to the peek of frame 1, hand holding the edge beside the cheek

Row 4 — Special reactions (8 separate poses, each held on its own):
   1. jump: an excited hop, both feet off the ground
   2. fall: just released, falling with arms and legs loose [moment 2 of 3 of the pick-up sequence]
   3. land: a deep crouch on landing, knees bent, arms out for balance [moment 3 of 3 of the pick-up sequence]
   4. happy: delighted, a big smile and a little bounce
   5. surprised: eyes wide, hands up, leaning back
   6. drink: sipping from a plain glass of water
   7. dragged: picked up from under the arms, feet dangling; the lifting hand not drawn [moment 1 of 3 of the pick-up sequence]
   8. sleep: standing asleep, eyes closed, head nodding

ALSO: wearing a white saree, round glasses

FINAL QUALITY CHECK BEFORE RETURNING THE IMAGE:
- Exactly 32 distinct frames, in the order above.
- Trace the run: contact, compression, push-off, airborne for the right leg (cells 1 to 4), then for the left (cells 5 to 8).
- The same identity in every cell, and the head and feet registered as described.
- No missing or extra limbs, and nothing clipped at a cell edge.
- A truly transparent background (or flat #00B140), and one 4096x2048 PNG.

Please return the finished PNG as a downloadable file.`;

describe("photo prompt", () => {
  it("reads in full with a name and notes, both trimmed", () => {
    expect(buildPhotoPrompt("  Ma ", "  wearing a white saree, round glasses \n")).toBe(EXPECTED);
  });

  it("leaves out the name and the notes when they are blank", () => {
    const expected = EXPECTED.replace(' ("Ma")', "").replace(
      "\n\nALSO: wearing a white saree, round glasses",
      "",
    );
    expect(buildPhotoPrompt("   ", " ")).toBe(expected);
  });
});
