import { describe, expect, it } from "vitest";

import { SKITS } from "./skits";

describe("the skit table", () => {
  it("holds 25 skits and 77 beats, in draw order, with unique ids", () => {
    expect(SKITS).toHaveLength(25);
    expect(SKITS.reduce((n, skit) => n + skit.beats.length, 0)).toBe(77);
    expect(new Set(SKITS.map((s) => s.id)).size).toBe(25);
    expect(SKITS[0].id).toBe("friendly-wave");
    expect(SKITS.at(-1)!.id).toBe("cloud-watcher");
    const count = (category: string) => SKITS.filter((s) => s.category === category).length;
    expect([count("chat"), count("tease"), count("fly-together")]).toEqual([14, 8, 3]);
  });

  it.each([
    [
      "friendly-wave",
      0,
      3,
      "partner",
      "idle",
      "wave",
      "stay",
      "Hey {main}! Just dropping by to say hi.",
    ],
    [
      "coffee-break",
      0,
      3.2,
      "partner",
      "surprised",
      "peek",
      "stay",
      "Knock knock — time for a tiny break?",
    ],
    ["screen-stare-tease", 3, 3, "main", "shy", "happy", "stay", "Okay okay, you got me."],
    [
      "crying-drama",
      2,
      3,
      "partner",
      "shy",
      "wink",
      "stay",
      "Tears of PRIDE, {main}. Tears. Of. Pride.",
    ],
    ["cloud-watcher", 1, 4.5, "both", "fly", "fly", "fly-arc", "..."],
  ])(
    "%s beat %i reads as written",
    (id, index, seconds, speaker, mainPose, partnerPose, motion, line) => {
      const skit = SKITS.find((s) => s.id === id)!;
      expect(skit.beats[index]).toEqual({
        durationSeconds: seconds,
        speaker,
        mainPose,
        partnerPose,
        motion,
        line,
      });
    },
  );

  it("weighs each skit as written", () => {
    expect(SKITS.map((s) => s.ambientWeight)).toEqual([
      10, 9, 8, 8, 7, 7, 7, 6, 9, 6, 7, 8, 8, 6, 9, 8, 7, 7, 6, 6, 5, 6, 8, 6, 5,
    ]);
  });
});
