import { describe, expect, it } from "vitest";
import type { PoseMotionKind } from "../../shared/poses";
import type { MovementMode } from "./movement";
import {
  backToFloor,
  chooseReaction,
  dragEndPlan,
  shouldLookAtCursor,
  type ReactionAvailability,
  type ReactionEvent,
} from "./reactions";

function character(has: string[], snoozed: string[] = []): ReactionAvailability {
  return { has: (name) => has.includes(name), isSnoozed: (name) => snoozed.includes(name) };
}

const never = () => {
  throw new Error("no random draw expected");
};

describe("chooseReaction: first available", () => {
  it.each<[ReactionEvent, string[], string[], string]>([
    ["doubleClick", ["surprised", "dizzy", "jump"], [], "surprised"],
    ["doubleClick", ["dizzy", "jump"], [], "dizzy"],
    ["doubleClick", ["surprised", "dizzy", "jump"], ["surprised"], "dizzy"],
    ["hoverLinger", ["wave", "listening"], [], "listening"],
    ["hoverLinger", ["shy", "wink", "listening", "wave"], ["shy", "wink"], "listening"],
    ["pet", ["stretch", "happy"], [], "happy"],
    ["pokeBurst", ["surprised", "panic", "cry"], [], "cry"],
    // Nothing playable: the list's last entry when the character has it, else happy.
    ["pokeBurst", ["surprised", "angry"], ["surprised", "angry"], "surprised"],
    ["pet", ["stretch", "happy"], ["stretch", "happy", "laugh"], "stretch"],
    ["doubleClick", ["idle"], [], "happy"],
  ])("%s with %j (snoozed %j) plays %s", (event, has, snoozed, expected) => {
    expect(
      chooseReaction(event, character(has, snoozed), { previousClick: null, random: never }),
    ).toBe(expected);
  });
});

describe("chooseReaction: click", () => {
  const all = ["happy", "laugh", "wink", "celebrate"];

  it.each<[number, string | null, string]>([
    [0, null, "happy"],
    [0.99, null, "celebrate"],
    [0.5, null, "wink"],
    // The previous click's animation is left out: three remain.
    [0, "happy", "laugh"],
    [0.5, "happy", "wink"],
    [0.99, "wink", "celebrate"],
  ])("random %d after %s plays %s", (r, previous, expected) => {
    expect(
      chooseReaction("click", character(all), { previousClick: previous, random: () => r }),
    ).toBe(expected);
  });

  it("draws uniformly and never repeats the previous click while others remain", () => {
    const counts = new Map<string, number>();
    for (let i = 0; i < 300; i++) {
      const name = chooseReaction("click", character(all), {
        previousClick: "laugh",
        random: () => i / 300,
      });
      counts.set(name, (counts.get(name) ?? 0) + 1);
    }
    expect(Object.fromEntries(counts)).toEqual({ happy: 100, wink: 100, celebrate: 100 });
  });

  it.each<[string, string[], string[], string | null, string]>([
    ["a single candidate repeats", ["wink", "idle"], [], "wink", "wink"],
    ["snoozed ones are left out", all, ["happy", "laugh", "celebrate"], "wink", "wink"],
    ["none playable: happy when the character has it", ["happy", "idle"], ["happy"], null, "happy"],
    ["none playable and no happy: idle", ["idle", "wave"], [], null, "idle"],
  ])("%s", (_, has, snoozed, previous, expected) => {
    expect(
      chooseReaction("click", character(has, snoozed), {
        previousClick: previous,
        random: () => 0.7,
      }),
    ).toBe(expected);
  });
});

describe("backToFloor", () => {
  it.each<
    [
      string,
      string | null,
      PoseMotionKind | null,
      boolean,
      { snoozePose: string | null; placeOnFloor: boolean },
    ]
  >([
    ["mid fly arc", "fly", "fly", false, { snoozePose: "fly", placeOnFloor: true }],
    [
      "dashing on the floor",
      "roam-dash",
      "roam-dash",
      true,
      { snoozePose: "roam-dash", placeOnFloor: true },
    ],
    ["sitting", "sit", "stationary", true, { snoozePose: null, placeOnFloor: true }],
    ["falling without a pose", null, null, false, { snoozePose: null, placeOnFloor: true }],
    ["standing idle", null, null, true, { snoozePose: null, placeOnFloor: false }],
  ])("%s", (_, activePoseId, activeMotionKind, grounded, expected) => {
    expect(backToFloor({ activePoseId, activeMotionKind, grounded })).toEqual(expected);
  });
});

describe("dragEndPlan", () => {
  it.each<[string, string | null, boolean, ReturnType<typeof dragEndPlan>]>([
    [
      "let go on the floor",
      null,
      true,
      { snoozePose: null, animation: "land", rememberFall: false, thenIdle: true },
    ],
    [
      "let go in the air",
      null,
      false,
      { snoozePose: null, animation: "fall", rememberFall: true, thenIdle: false },
    ],
    [
      "a pose still active",
      "sit",
      true,
      { snoozePose: "sit", animation: "land", rememberFall: false, thenIdle: true },
    ],
  ])("%s", (_, activePoseId, grounded, expected) => {
    expect(dragEndPlan({ activePoseId, grounded })).toEqual(expected);
  });
});

describe("shouldLookAtCursor", () => {
  it.each<[boolean, "always" | "never" | "reminders-only", MovementMode, boolean]>([
    [true, "always", "idle", true],
    [true, "never", "idle", true],
    [false, "always", "idle", false],
    [true, "reminders-only", "idle", false],
    [true, "always", "walking", false],
    [true, "always", "held", false],
    [true, "always", "falling", false],
  ])("near %s, roaming %s, moving %s: %s", (near, roamMode, movementMode, expected) => {
    expect(shouldLookAtCursor({ near, roamMode, movementMode })).toBe(expected);
  });
});
