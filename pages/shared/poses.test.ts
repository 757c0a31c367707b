import { describe, expect, it } from "vitest";
import { findPose, isPoseId, POSE_IDS, POSE_SOURCE_FRAMES, POSES } from "./poses";

describe("pose catalogue", () => {
  it("lists the 24 poses in catalogue order", () => {
    expect(POSES.map((p) => p.id)).toEqual([...POSE_IDS]);
    expect(POSES).toHaveLength(24);
  });

  it.each(POSES.map((p) => [p.id, p] as const))("%s is a playable sequence", (_, pose) => {
    for (const sequence of [pose.sequence, pose.exit].filter((s) => s !== null)) {
      expect(
        sequence.frames.every((f) => Number.isInteger(f) && f >= 0 && f < POSE_SOURCE_FRAMES),
      ).toBe(true);
      expect(sequence.frameDurations).toHaveLength(sequence.frames.length);
      expect(sequence.frameDurations.every((d) => d > 0)).toBe(true);
    }
    // Looping poses repeat; play-once poses neither repeat nor need an exit.
    expect(pose.sequence.loopFrom === null).toBe(!pose.loop);
    if (!pose.loop) expect(pose.exit).toBeNull();
    expect(pose.weight).toBeGreaterThan(0);
  });

  it.each([
    [
      "meditate",
      {
        motionKind: "stationary",
        weight: 8,
        fps: 4,
        loop: true,
        sequence: {
          frames: [0, 1, 2, 3, 2],
          loopFrom: 1,
          frameDurations: [0.55, 1.2, 1.5, 1.2, 1.5],
        },
        exit: { frames: [3], loopFrom: null, frameDurations: [0.7] },
      },
    ],
    [
      "reading",
      {
        motionKind: "stationary",
        weight: 8,
        fps: 4,
        loop: true,
        sequence: { frames: [0, 1, 2, 3], loopFrom: 0, frameDurations: [1.2, 1.2, 0.7, 0.75] },
        exit: { frames: [1], loopFrom: null, frameDurations: [1.1] },
      },
    ],
    [
      "dizzy",
      {
        motionKind: "stationary",
        weight: 5,
        fps: 5,
        loop: true,
        sequence: { frames: [0, 1, 2], loopFrom: 1, frameDurations: [0.5, 0.35, 0.35] },
        exit: { frames: [3], loopFrom: null, frameDurations: [1.1] },
      },
    ],
    [
      "panic",
      {
        motionKind: "roam-dash",
        weight: 4,
        fps: 6,
        loop: true,
        sequence: { frames: [0, 1, 2, 3], loopFrom: 1, frameDurations: [0.4, 0.35, 0.35, 0.45] },
        exit: null,
      },
    ],
    [
      "peek",
      {
        motionKind: "edge-peek",
        weight: 5,
        fps: 4,
        loop: false,
        sequence: { frames: [0, 1, 2, 3], loopFrom: null, frameDurations: [0.5, 0.45, 0.55, 0.7] },
        exit: null,
      },
    ],
  ])("holds the row of %s", (id, row) => {
    expect(findPose(id)).toEqual({ id, ...row });
  });

  it("gives the motion kinds and weights of the whole table", () => {
    const kinds = Object.fromEntries(
      POSES.filter((p) => p.motionKind !== "stationary").map((p) => [p.id, p.motionKind]),
    );
    expect(kinds).toEqual({
      peek: "edge-peek",
      climb: "edge-climb",
      fly: "fly",
      panic: "roam-dash",
    });
    expect(POSES.map((p) => p.weight)).toEqual([
      10, 8, 7, 8, 4, 5, 7, 8, 7, 6, 8, 8, 9, 8, 7, 6, 5, 4, 4, 5, 6, 4, 7, 8,
    ]);
    expect(POSES.filter((p) => !p.loop).map((p) => p.id)).toEqual([
      "sit",
      "stretch",
      "yawn",
      "peek",
      "facepalm",
      "celebrate",
      "wink",
    ]);
  });

  it("tells pose names from others", () => {
    expect(isPoseId("sit")).toBe(true);
    expect(isPoseId("idle")).toBe(false);
    expect(findPose("constructor")).toBeUndefined();
  });
});
