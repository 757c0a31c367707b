import { describe, expect, it } from "vitest";

import { findPose } from "../poses";
import { POSE_PACKS, posePackCellLayout } from "./pose-packs";

describe("posePackCellLayout", () => {
  it.each([
    ["8x4", 0, "sit", 0],
    ["8x4", 3, "sit", 3],
    ["8x4", 4, "stretch", 0],
    ["8x4", 8, "yawn", 0],
    ["8x4", 12, "laugh", 0],
    ["8x4", 31, "thinking", 3],
    ["4x8", 4, "stretch", 0],
    ["4x8", 8, "yawn", 0],
    ["4x8", 12, "laugh", 0],
    ["4x8", 16, "cry", 0],
    ["4x8", 31, "thinking", 3],
  ] as const)("%s: cell %i is %s frame %i", (orientation, cell, pose, frame) => {
    expect(posePackCellLayout("everyday", orientation)[cell]).toEqual({ poseId: pose, frame });
  });

  it("gives every pose of a pack its four frames once, in both layouts", () => {
    for (const pack of POSE_PACKS) {
      for (const orientation of ["8x4", "4x8"] as const) {
        const cells = posePackCellLayout(pack.id, orientation);
        expect(cells).toHaveLength(32);
        const seen = cells.map((c) => `${c.poseId}/${c.frame}`);
        expect(new Set(seen).size).toBe(32);
        expect(new Set(cells.map((c) => c.poseId))).toEqual(new Set(pack.poses));
      }
    }
    expect(posePackCellLayout("focus")[5]).toEqual({ poseId: "exercise", frame: 1 });
  });

  it("refuses a pack it does not know", () => {
    expect(() => posePackCellLayout("party")).toThrow("Unknown pose pack id: party");
  });

  it("offers only catalogue poses", () => {
    for (const pack of POSE_PACKS)
      for (const pose of pack.poses) expect(findPose(pose)).toBeDefined();
  });
});
