import { describe, expect, it } from "vitest";
import { buildStillAnimations, completeBaseAnimations } from "./base-animations";
import type { AnimationEntry } from "./manifest";

const entry = (frames: string[], fps = 6, loop = true): AnimationEntry => ({
  format: "png-sequence",
  fps,
  loop,
  frames,
});

/** name -> [fps, loop, first frame] for a compact comparison. */
function summary(map: Record<string, AnimationEntry> | undefined) {
  return (
    map &&
    Object.fromEntries(Object.entries(map).map(([name, a]) => [name, [a.fps, a.loop, a.frames[0]]]))
  );
}

describe("completeBaseAnimations", () => {
  it("borrows along each fallback row from the entries given, not from borrowed ones", () => {
    const result = completeBaseAnimations({
      happy: entry(["happy.png", "happy2.png"], 5),
      idle: entry(["idle.png"], 3),
      sleep: entry(["sleep.png"], 1),
      sit: entry(["sit.png"]),
      wave: entry([]),
    });
    expect(summary(result)).toEqual({
      idle: [3, true, "idle.png"],
      walk: [3, true, "idle.png"],
      // A one-shot borrowing two frames keeps their rate.
      jump: [5, false, "happy.png"],
      // "surprised" is itself borrowed, so "fall" goes on to "idle".
      fall: [3, true, "idle.png"],
      land: [2, false, "idle.png"],
      happy: [5, true, "happy.png"],
      surprised: [5, true, "happy.png"],
      dragged: [3, true, "idle.png"],
      // An entry without frames counts as missing.
      wave: [5, true, "happy.png"],
      drink: [5, true, "happy.png"],
      sleep: [1, true, "sleep.png"],
      wake: [2, false, "sleep.png"],
    });
  });

  it("forces the loop flag by name whatever the source says", () => {
    const result = completeBaseAnimations({
      idle: entry(["i.png"], 4, false),
      jump: entry(["j.png"], 9, true),
    });
    expect(summary(result)?.idle).toEqual([4, true, "i.png"]);
    expect(summary(result)?.jump).toEqual([2, false, "j.png"]);
  });

  it.each<[string, Record<string, AnimationEntry>]>([
    ["no idle", { happy: entry(["h.png"]) }],
    ["an idle without frames", { idle: entry([]) }],
  ])("gives nothing for %s", (_, entries) => {
    expect(completeBaseAnimations(entries)).toBeUndefined();
  });
});

describe("buildStillAnimations", () => {
  it("makes one-frame animations of base names only", () => {
    const result = buildStillAnimations({
      sit: "sit.png",
      idle: "idle.png",
      happy: "",
      surprised: "s.png",
    });
    expect(summary(result)).toMatchObject({
      idle: [1, true, "idle.png"],
      surprised: [1, true, "s.png"],
      happy: [1, true, "idle.png"],
      jump: [2, false, "idle.png"],
      fall: [1, true, "s.png"],
    });
    expect(Object.keys(result ?? {})).not.toContain("sit");
  });

  it("gives nothing without an idle image", () => {
    expect(buildStillAnimations({ happy: "h.png", idle: "" })).toBeUndefined();
  });
});
