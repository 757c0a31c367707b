// What each catalogue pose looks like, in words an image model can draw from: a label,
// a one-line description and the four frames.
import type { PoseId } from "../poses";

export interface PoseText {
  readonly label: string;
  readonly description: string;
  readonly frames: readonly [string, string, string, string];
}

export const POSE_TEXTS: Readonly<Record<PoseId, PoseText>> = Object.freeze({
  sit: {
    label: "Sit",
    description:
      "Lowering into a comfortable seated rest, then settling into an easy, quiet posture.",
    frames: [
      "Beginning to sit down, knees bending toward floor",
      "Settling into seated posture with hands on lap",
      "Seated breathing, shoulders rising with gentle smile",
      "Relaxed exhale, resting comfortably at ease",
    ],
  },
  stretch: {
    label: "Stretch",
    description: "Waking up the shoulders and back with an unhurried overhead stretch.",
    frames: [
      "Standing upright, raising both arms upward",
      "Full overhead arch stretch, eyes closed in satisfaction",
      "Arms beginning to lower, chest relaxed",
      "Returning to calm standing posture, relaxed blink",
    ],
  },
  yawn: {
    label: "Yawn",
    description: "A slow, sleepy yawn, followed by a relaxed blink.",
    frames: [
      "Eyelids drooping sleepily, raising one hand toward mouth",
      "Hand cupping mouth, wide open yawn with eyes squeezed shut",
      "Yawn finishing, lowering hand, mouth closing",
      "Blinking slowly, drowsy relaxed expression",
    ],
  },
  laugh: {
    label: "Laugh",
    description: "A warm laugh that builds into a few gentle chuckles, then settles.",
    frames: [
      "Face breaking into a huge cheerful smile",
      "Head tilting back in laughter, hands clapping or on stomach",
      "Shoulders bouncing with chuckle, eyes crinkled in joy",
      "Beaming happy grin, returning to start of laugh cycle",
    ],
  },
  cry: {
    label: "Cry",
    description: "A subdued tearful moment with a small sniffle and a gentle wipe.",
    frames: [
      "Sad downturned mouth, raising hand to wipe teary eye",
      "Sniffling softly with quivering shoulders, eyes squeezed shut",
      "Lowering hand slightly, tear rolling down cheek",
      "Trembling sad expression, rubbing sleeve to cheek",
    ],
  },
  angry: {
    label: "Angry",
    description: "A brief, mild sulk: one small stomp, a huff, then easing out of the frown.",
    frames: [
      "Brows furrowing into an upset frown, crossing arms",
      "Puffing out cheeks in indignation, stomping right foot",
      "Turning head away with stubborn huff, arms crossed",
      "Looking back with determined pout, un-stomping foot",
    ],
  },
  shy: {
    label: "Shy",
    description: "Blushing bashfully and looking away.",
    frames: [
      "Looking toward viewer with a soft blush appearing on cheeks",
      "Looking downward and aside, twiddling fingers bashfully",
      "Turning head slightly away, blush deepening",
      "Peeking back shyly through eyelashes with gentle timid smile",
    ],
  },
  thinking: {
    label: "Thinking",
    description: "Pondering with hand on chin and looking up.",
    frames: [
      "Raising one hand toward chin, thoughtful expression",
      "Finger tapping chin, eyes looking upward to the right",
      "Tilting head slightly, pondering deeply with pursed lips",
      "Eyes shifting as idea forms, slight inquisitive nod",
    ],
  },
  bored: {
    label: "Bored",
    description: "Resting chin on palm, daydreaming and slouching.",
    frames: [
      "Slouching forward, resting chin in hand",
      "Heavy eyelid droop, dull daydreaming gaze",
      "Slow exaggerated blink, cheek squished against palm",
      "Tiny bored sigh, gazing blankly ahead in relaxed slouch",
    ],
  },
  exercise: {
    label: "Exercise",
    description: "A short set of easy jumping jacks, with a soft landing between reps.",
    frames: [
      "Standing feet together, arms at sides, bending knees to prep",
      "Jumping upward with legs opening and arms raising",
      "Mid-hop with arms clapping overhead and feet wide apart",
      "Springing back inward, feet landing together in initial crouch",
    ],
  },
  meditate: {
    label: "Meditate",
    description: "Peaceful zen meditation in lotus posture.",
    frames: [
      "Sitting in lotus posture, palms resting upward on knees, eyes closed",
      "Gentle deep inhale; chest expands and posture straightens peacefully",
      "Holding calm breath in serene stillness",
      "Slow peaceful exhale; shoulders lowering gently back to equilibrium",
    ],
  },
  eat: {
    label: "Eat",
    description:
      "Taking a small bite, chewing at an easy pace, and swallowing before the next bite.",
    frames: [
      "Holding a small treat or snack up toward mouth",
      "Taking a happy bite, eyes lighting up with delight",
      "Chewing with puffed cheeks, smiling contentedly",
      "Swallowing with satisfaction, licking lips happily",
    ],
  },
  coffee: {
    label: "Coffee",
    description: "Warming both hands on a mug, taking a careful sip, and relaxing.",
    frames: [
      "Holding a cozy warm mug with both hands near chest",
      "Gently blowing across the mug to cool the steam",
      "Tilting mug up to take a warm relaxing sip",
      "Lowering mug with a cozy contented smile",
    ],
  },
  reading: {
    label: "Reading",
    description: "Reading quietly with small eye movements and an occasional page turn.",
    frames: [
      "Holding an open book with both hands, scanning left page",
      "Eyes moving across right page with focused curiosity",
      "Reaching finger to turn the corner of the page",
      "Turning page over, settling into reading with intrigued expression",
    ],
  },
  listening: {
    label: "Listening",
    description: "Listening comfortably, with a gentle head bob and occasional foot tap.",
    frames: [
      "Wearing cute headphones, listening attentively",
      "Head bobbing downward in rhythm to the beat",
      "Head bobbing upward, eyes closed vibing with the sound",
      "Tapping foot gently, returning head to center with pleased groove",
    ],
  },
  speaking: {
    label: "Speaking",
    description: "Speaking conversationally, with small gestures and natural pauses.",
    frames: [
      "One hand gesturing forward, mouth open speaking animatedly",
      "Gesturing with both hands to emphasize a point",
      "Smiling enthusiastically while articulating an idea",
      "Hands returning slightly inward, pausing with friendly nod",
    ],
  },
  peek: {
    label: "Edge Peek",
    description:
      "Peeking out curiously around the monitor screen border but not from bottom to up.",
    frames: [
      "Peeking just the eyes and top of head around the border",
      "Full head and one clutching hand peering around boundary",
      "Waving one hand cheerfully from behind the edge",
      "Sliding back smoothly behind the boundary line",
    ],
  },
  climb: {
    label: "Edge Climb",
    description: "Climbing up and down the vertical screen edge.",
    frames: [
      "Right hand grasping higher on screen edge, left foot braced",
      "Pulling body upward, right foot stepping up to grip",
      "Left hand reaching higher, body extended along vertical edge",
      "Shifting weight to left hand, both hands gripping edge firmly",
    ],
  },
  fly: {
    label: "Fly",
    description: "Soaring and hovering gracefully above the ground.",
    frames: [
      "Floating midair with arms outstretched like wings, banking slightly right",
      "Gliding forward smoothly, clothes and hair fluttering in breeze",
      "Gentle flap/bob upward, rising slightly in altitude",
      "Leveling off and hovering smoothly, ready to continue flight cycle",
    ],
  },
  dizzy: {
    label: "Dizzy",
    description: "A brief dizzy wobble that gradually steadies into a lingering daze.",
    frames: [
      "Swirling spiral eyes, stumbling slightly to the left",
      "Tilting off balance to the right, arms flailing for equilibrium",
      "Head wobbling in a circle, little dizzy stars over head",
      "Swaying back to center with woozy expression and wobbly knees",
    ],
  },
  facepalm: {
    label: "Facepalm",
    description: "Exasperated slap of palm against forehead.",
    frames: [
      "Eyes widening in sudden realization or disbelief",
      "Raising hand swiftly upward toward face",
      "Palm making contact with forehead in classic facepalm",
      "Sliding fingers down face with an amused, helpless shake of head",
    ],
  },
  panic: {
    label: "Panic Dash",
    description: "Frantic flailing sprint dashing across the screen.",
    frames: [
      "Arms flailing wildly in the air, sprinting forward with wide panicked eyes",
      "High knee scramble forward, mouth open shouting in comical alarm",
      "Feet spinning in rapid blur, leaning far forward",
      "Skidding slightly while continuing frantic scramble",
    ],
  },
  celebrate: {
    label: "Celebrate",
    description: "Triumphant victory cheer with raised fists.",
    frames: [
      "Pumping both fists downward in excitement, gearing up",
      "Leaping into the air with both arms raised high in victory",
      "Midair triumph pose with beaming smile and happy eyes",
      "Landing firmly with feet planted, lowering arms with proud beaming smile",
    ],
  },
  wink: {
    label: "Wink",
    description: "Playful wink and friendly finger-gun.",
    frames: [
      "Looking at viewer with warm confident smile",
      "Playfully winking one eye while pointing a finger-gun forward",
      "Holding the charming wink with little star sparkle twinkle",
      "Opening both eyes again, lowering hand with friendly chuckle",
    ],
  },
});
