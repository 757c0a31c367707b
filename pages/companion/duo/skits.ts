// The scenes a visiting partner plays with the main character. The order matters: the
// draw walks the table in this order. Lines carry `{main}` and `{partner}`, replaced by
// the two characters' names when a skit is chosen.

export type SkitCategory = "chat" | "tease" | "fly-together";
export type BeatSpeaker = "main" | "partner" | "both";
export type BeatMotion = "stay" | "nudge" | "fly-arc";

export interface Beat {
  readonly durationSeconds: number;
  readonly speaker: BeatSpeaker;
  readonly line: string;
  readonly mainPose: string;
  readonly partnerPose: string;
  readonly motion: BeatMotion;
}

export interface Skit {
  readonly id: string;
  readonly category: SkitCategory;
  /** Weight in the draw. */
  readonly ambientWeight: number;
  readonly beats: readonly Beat[];
}

const beat = (
  durationSeconds: number,
  speaker: BeatSpeaker,
  mainPose: string,
  partnerPose: string,
  motion: BeatMotion,
  line: string,
): Beat => ({ durationSeconds, speaker, line, mainPose, partnerPose, motion });

const skit = (
  id: string,
  category: SkitCategory,
  ambientWeight: number,
  beats: readonly Beat[],
): Skit => ({ id, category, ambientWeight, beats });

export const SKITS: readonly Skit[] = [
  skit("friendly-wave", "chat", 10, [
    beat(3, "partner", "idle", "wave", "stay", "Hey {main}! Just dropping by to say hi."),
    beat(3.2, "main", "happy", "speaking", "stay", "Always great to see you, {partner}!"),
    beat(2.8, "both", "celebrate", "celebrate", "stay", "Haha, high five!"),
  ]),
  skit("coffee-break", "chat", 9, [
    beat(3.2, "partner", "surprised", "peek", "stay", "Knock knock — time for a tiny break?"),
    beat(3.5, "main", "coffee", "coffee", "stay", "Good call! Grab a coffee?"),
    beat(3, "partner", "happy", "wink", "stay", "Mmm, now that hits different."),
  ]),
  skit("snack-time", "chat", 8, [
    beat(2.8, "partner", "surprised", "speaking", "stay", "I brought snacks, {main}! Want some?"),
    beat(3.5, "both", "eat", "eat", "stay", "Nom nom nom..."),
    beat(2.8, "main", "happy", "laugh", "stay", "That was exactly what I needed!"),
  ]),
  skit("stretch-together", "chat", 8, [
    beat(
      2.8,
      "partner",
      "idle",
      "speaking",
      "stay",
      "Stiff pixels detected! Stretch time, {main}.",
    ),
    beat(3.5, "both", "stretch", "stretch", "stay", "Ahhhhhhh~"),
    beat(2.8, "main", "happy", "wink", "stay", "That feels so much better!"),
  ]),
  skit("meditation-moment", "chat", 7, [
    beat(3, "partner", "idle", "speaking", "stay", "Let us take a breath together, {main}."),
    beat(4.5, "both", "meditate", "meditate", "stay", "..."),
    beat(3, "partner", "happy", "wink", "stay", "Zen unlocked. You can do anything now."),
  ]),
  skit("book-club", "chat", 7, [
    beat(3.2, "partner", "reading", "speaking", "stay", "What are you reading lately, {main}?"),
    beat(3.5, "main", "speaking", "thinking", "stay", "Oh — just some docs. Want to listen in?"),
    beat(3, "both", "reading", "listening", "stay", "Reading together is the best!"),
  ]),
  skit("music-vibe", "chat", 7, [
    beat(3, "partner", "listening", "speaking", "stay", "Ooh, got a good playlist on, {main}?"),
    beat(3.5, "main", "happy", "listening", "nudge", "The best vibes only!"),
    beat(3, "both", "celebrate", "celebrate", "nudge", "Dance break!"),
  ]),
  skit("exercise-buddy", "chat", 6, [
    beat(
      2.8,
      "partner",
      "idle",
      "speaking",
      "stay",
      "Come on {main}, let us get the blood pumping!",
    ),
    beat(4, "both", "exercise", "exercise", "stay", "One, two, one, two!"),
    beat(3, "main", "happy", "laugh", "stay", "Phew! That counted as a workout, right?"),
  ]),
  skit("compliment-shower", "chat", 9, [
    beat(
      3.2,
      "partner",
      "idle",
      "speaking",
      "stay",
      "Hey {main}, you are genuinely doing amazing today.",
    ),
    beat(3, "main", "shy", "wink", "stay", "Wait — really? Aww..."),
    beat(3.2, "partner", "happy", "celebrate", "stay", "Seriously! Keep going!"),
  ]),
  skit("deep-thought", "chat", 6, [
    beat(
      3.5,
      "partner",
      "thinking",
      "speaking",
      "stay",
      "What if the pixels were tiny universes, {main}?",
    ),
    beat(3.5, "main", "thinking", "thinking", "stay", "That is the most {partner} thing to say."),
    beat(3, "both", "happy", "wink", "stay", "Deep thoughts unlocked."),
  ]),
  skit("sleepy-check-in", "chat", 7, [
    beat(3, "partner", "yawn", "yawn", "stay", "Yaaawn... are you tired too, {main}?"),
    beat(3.2, "main", "sit", "speaking", "stay", "A bit... maybe a mini nap?"),
    beat(2.8, "partner", "happy", "wink", "nudge", "No no, stay awake! I will keep you company."),
  ]),
  skit("victory-lap", "chat", 8, [
    beat(
      3,
      "partner",
      "happy",
      "speaking",
      "stay",
      "Did you just finish that? {main}, you absolute legend!",
    ),
    beat(3.5, "both", "celebrate", "celebrate", "nudge", "YESSS!"),
    beat(3, "main", "wave", "shy", "stay", "Could not have done it without you, {partner}!"),
  ]),
  skit("hydration-cheers", "chat", 8, [
    beat(2.8, "partner", "idle", "drink", "stay", "Hydration check, {main}! Have a sip with me."),
    beat(3.2, "both", "drink", "drink", "stay", "Cheers! Stay hydrated."),
    beat(2.8, "main", "happy", "wink", "stay", "Refreshing! Thanks for looking out, {partner}."),
  ]),
  skit("quick-power-nap", "chat", 6, [
    beat(
      3.2,
      "main",
      "sleep",
      "thinking",
      "stay",
      "Just resting my eyes for one second, {partner}...",
    ),
    beat(2.8, "partner", "wake", "jump", "nudge", "Rise and shine, sleepyhead!"),
    beat(3, "main", "stretch", "laugh", "stay", "Whoa — okay, I am awake, I am awake!"),
  ]),
  skit("screen-stare-tease", "tease", 9, [
    beat(2.8, "partner", "idle", "peek", "nudge", "Psst... {main}! Still staring at that screen?"),
    beat(3.2, "main", "surprised", "wink", "stay", "Hey! I was totally concentrating!"),
    beat(3.4, "partner", "angry", "laugh", "nudge", "Sure you were, {main}. Totally."),
    beat(3, "main", "shy", "happy", "stay", "Okay okay, you got me."),
  ]),
  skit("boop-tag", "tease", 8, [
    beat(2.8, "partner", "surprised", "wink", "nudge", "Tag! You are it!"),
    beat(3.2, "main", "angry", "laugh", "stay", "Wait — no fair, I was not ready!"),
    beat(3, "both", "happy", "celebrate", "stay", "Hehe~"),
  ]),
  skit("bored-police", "tease", 7, [
    beat(
      3,
      "partner",
      "bored",
      "speaking",
      "nudge",
      "Excuse me, {main}? Bored-o-meter is reading critically high.",
    ),
    beat(3, "main", "shy", "wink", "stay", "Who, me? I was just... resting my face."),
    beat(3.2, "partner", "happy", "celebrate", "nudge", "Uh huh. Let us fix that!"),
  ]),
  skit("facepalm-moment", "tease", 7, [
    beat(3, "partner", "idle", "speaking", "stay", "{main}... did you really just do that?"),
    beat(3.5, "main", "facepalm", "laugh", "stay", "I... may have made a small mistake."),
    beat(3, "partner", "shy", "wink", "stay", "No worries! I still believe in you~"),
  ]),
  skit("dizzy-spin", "tease", 6, [
    beat(2.8, "partner", "dizzy", "laugh", "nudge", "Spin spin spin, {main}!"),
    beat(3.2, "main", "dizzy", "speaking", "stay", "Whoa... the room is spinning..."),
    beat(3, "partner", "happy", "wink", "stay", "I will hold you steady! Hehe."),
  ]),
  skit("panic-together", "tease", 6, [
    beat(2.5, "partner", "surprised", "panic", "nudge", "WAIT — what day is it?!"),
    beat(3, "main", "panic", "panic", "nudge", "AHHH I DO NOT KNOW EITHER"),
    beat(3.2, "both", "happy", "wink", "stay", "...It is fine. Everything is fine."),
  ]),
  skit("crying-drama", "tease", 5, [
    beat(
      3,
      "partner",
      "idle",
      "cry",
      "stay",
      "I cannot believe you have been working so hard without telling me!",
    ),
    beat(3.2, "main", "surprised", "cry", "stay", "{partner}! Are you... crying?"),
    beat(3, "partner", "shy", "wink", "stay", "Tears of PRIDE, {main}. Tears. Of. Pride."),
  ]),
  skit("sneaky-climber", "tease", 6, [
    beat(
      3,
      "partner",
      "surprised",
      "climb",
      "nudge",
      "Bet you cannot climb as high as me, {main}!",
    ),
    beat(3.2, "main", "jump", "laugh", "stay", "Hey, get down from there before you fall!"),
    beat(2.8, "partner", "facepalm", "celebrate", "stay", "Hehe, graceful landing... mostly."),
  ]),
  skit("quick-fly", "fly-together", 8, [
    beat(2.5, "partner", "happy", "wave", "stay", "Wanna go for a quick fly, {main}?"),
    beat(4.5, "main", "fly", "fly", "fly-arc", "Wheee! Up we go!"),
    beat(3, "both", "celebrate", "laugh", "stay", "Best view in the desktop!"),
  ]),
  skit("flying-race", "fly-together", 6, [
    beat(2.8, "partner", "surprised", "wink", "stay", "Race you to the edge, {main}!"),
    beat(4, "both", "fly", "fly", "fly-arc", "Zoooom!"),
    beat(3, "main", "angry", "laugh", "stay", "No fair — you cheated!"),
    beat(2.8, "partner", "shy", "celebrate", "stay", "All is fair in fly and fun~"),
  ]),
  skit("cloud-watcher", "fly-together", 5, [
    beat(
      3,
      "partner",
      "thinking",
      "speaking",
      "stay",
      "Come up here — the clouds look amazing today, {main}.",
    ),
    beat(4.5, "both", "fly", "fly", "fly-arc", "..."),
    beat(
      3.5,
      "main",
      "happy",
      "laugh",
      "stay",
      "That one looks like a duck. And that one looks like a keyboard.",
    ),
  ]),
];
