import { describe, expect, it } from "vitest";

import { fallbackPose } from "./pose-fallback";

describe("fallbackPose", () => {
  it.each([
    ["wink", ["idle", "wink"], "wink"],
    ["wink", ["idle", "wave"], "wave"],
    ["celebrate", ["idle", "jump"], "jump"],
    ["meditate", ["idle", "sit"], "sit"],
    ["fly", ["walk", "idle"], "walk"],
    ["thinking", ["happy"], "happy"],
    // No row: happy, then idle.
    ["moonwalk", ["idle", "happy"], "happy"],
    // Nothing of the row: idle, else the first animation, else idle.
    ["panic", ["idle", "dance"], "idle"],
    ["panic", ["dance", "spin"], "dance"],
    ["idle", ["dance"], "dance"],
    ["reading", [], "idle"],
  ])("%s for a character with %j plays %s", (pose, available, expected) => {
    expect(fallbackPose(pose, available)).toBe(expected);
  });
});
