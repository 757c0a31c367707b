import { describe, expect, it } from "vitest";

import { seededRandom } from "../../shared/testing/seeded-random";
import { allowedSkits, chooseSkit, drawSkit } from "./choose-skit";
import { SKITS, type Skit } from "./skits";

const FULL = ["idle", "walk", "happy", "wave", "fly", "speaking", "celebrate"];
const GROUNDED = FULL.filter((name) => name !== "fly");
const cast = {
  mainAnimations: FULL,
  partnerAnimations: FULL,
  mainName: "Ombrin",
  partnerName: "Mochi",
};
const ALL = { allowChat: true, allowTeasing: true, allowFlyTogether: true };

const categories = (skits: readonly Skit[]) => [...new Set(skits.map((s) => s.category))];

describe("allowed skits", () => {
  it.each([
    ["everything", ALL, FULL, GROUNDED, ["chat", "tease", "fly-together"]],
    ["chat only", { ...ALL, allowTeasing: false, allowFlyTogether: false }, FULL, FULL, ["chat"]],
    ["teasing only", { ...ALL, allowChat: false, allowFlyTogether: false }, FULL, FULL, ["tease"]],
    // One of the two flying is enough.
    [
      "flying, the partner can fly",
      { ...ALL, allowChat: false, allowTeasing: false },
      GROUNDED,
      FULL,
      ["fly-together"],
    ],
    [
      "flying, neither can fly",
      { ...ALL, allowChat: false, allowTeasing: false },
      GROUNDED,
      GROUNDED,
      [],
    ],
    ["nothing", { allowChat: false, allowTeasing: false, allowFlyTogether: false }, FULL, FULL, []],
  ])("%s", (_, allow, mainAnimations, partnerAnimations, expected) => {
    expect(categories(allowedSkits(allow, { mainAnimations, partnerAnimations }))).toEqual(
      expected,
    );
  });

  it("draws among the chats when nothing is allowed", () => {
    const none = { allowChat: false, allowTeasing: false, allowFlyTogether: false };
    for (const r of [0, 0.5, 0.999]) {
      expect(chooseSkit({ ...none, ...cast, recent: [], random: () => r }).category).toBe("chat");
    }
  });
});

describe("the draw", () => {
  const pair: Skit[] = [
    { id: "a", category: "chat", ambientWeight: 5, beats: [] },
    { id: "b", category: "chat", ambientWeight: 5, beats: [] },
  ];

  it("walks the pool in order; r at the very end picks the last", () => {
    expect(drawSkit(pair, [], () => 0).id).toBe("a");
    expect(drawSkit(pair, [], () => 0.5).id).toBe("a");
    expect(drawSkit(pair, [], () => 0.5001).id).toBe("b");
    expect(drawSkit(pair, [], () => 1).id).toBe("b");
    expect(
      drawSkit(
        pair.map((s) => ({ ...s, ambientWeight: 0 })),
        [],
        () => 0.7,
      ).id,
    ).toBe("a");
  });

  it("chooses a recently played skit a tenth as often (1 in 11 of two equals)", () => {
    const random = seededRandom(42);
    const draws = 20_000;
    let recentChosen = 0;
    for (let i = 0; i < draws; i++) if (drawSkit(pair, ["b"], random).id === "b") recentChosen++;
    expect(recentChosen / draws).toBeGreaterThan(1 / 11 - 0.01);
    expect(recentChosen / draws).toBeLessThan(1 / 11 + 0.01);
    // Only the last five count as recent.
    expect(drawSkit(pair, ["b", "x1", "x2", "x3", "x4", "x5"], () => 0.55).id).toBe("b");
    expect(drawSkit(pair, ["b", "x1", "x2", "x3", "x4"], () => 0.55).id).toBe("a");
  });
});

describe("resolving a skit", () => {
  it("names both characters, with buddy and friend for blank names, and falls back poses", () => {
    const skit = chooseSkit({
      ...ALL,
      allowTeasing: false,
      allowFlyTogether: false,
      mainAnimations: ["idle", "happy"],
      partnerAnimations: ["idle", "wave"],
      mainName: "  ",
      partnerName: "",
      recent: [],
      random: () => 0,
    });
    expect(skit.id).toBe("friendly-wave");
    expect(skit.beats.map((b) => b.line)).toEqual([
      "Hey buddy! Just dropping by to say hi.",
      "Always great to see you, friend!",
      "Haha, high five!",
    ]);
    expect(skit.beats.map((b) => [b.mainPose, b.partnerPose])).toEqual([
      ["idle", "wave"],
      ["happy", "wave"],
      ["happy", "wave"],
    ]);
    // The table itself is untouched.
    expect(SKITS[0].beats[0].line).toContain("{main}");
  });

  it("replaces every placeholder of a line", () => {
    const skit: Skit = {
      id: "t",
      category: "chat",
      ambientWeight: 1,
      beats: [
        {
          durationSeconds: 1,
          speaker: "both",
          line: "{main}&{partner}&{main}",
          mainPose: "idle",
          partnerPose: "idle",
          motion: "stay",
        },
      ],
    };
    const resolved = chooseSkit({ ...ALL, ...cast, recent: [], random: () => 0 }, [skit]);
    expect(resolved.beats[0].line).toBe("Ombrin&Mochi&Ombrin");
  });
});
