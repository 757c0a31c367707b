import { describe, expect, it } from "vitest";
import { AwayCycle, type AwayContext, type AwayStage } from "./away-cycle";

const TICK = 1 / 60;
const WORK = { x: 0, y: 0, width: 1920, height: 1040 };
const SIZE = { width: 100, height: 100 };
// Floor ends 0 and 1820, floor y 940, inset spots 18 and 1802.
const LEFT_X = 300;
const RIGHT_X = 1500;

const context = (overrides: Partial<AwayContext> = {}): AwayContext => ({
  currentX: LEFT_X,
  bounds: WORK,
  canLeave: true,
  ...overrides,
});

/** Ticks for `seconds` and lists each stage reached with the time it was reached at. */
function run(cycle: AwayCycle, seconds: number, ctx = context(), start = 0): [AwayStage, number][] {
  const changes: [AwayStage, number][] = [];
  const ticks = Math.round(seconds / TICK);
  for (let i = 1; i <= ticks; i++) {
    if (cycle.update(TICK, ctx).stageChanged) changes.push([cycle.currentStage, start + i * TICK]);
  }
  return changes;
}

function expectChanges(actual: [AwayStage, number][], expected: [AwayStage, number][]) {
  expect(actual.map(([stage]) => stage)).toEqual(expected.map(([stage]) => stage));
  actual.forEach(([, t], i) => expect(t).toBeCloseTo(expected[i][1], 5));
}

/** A cycle that stepped out at `x` and has been away for a moment. */
function away(x = LEFT_X, seconds = 600): AwayCycle {
  const cycle = new AwayCycle();
  cycle.stepOutNow(x, WORK, seconds);
  cycle.update(1.25, context());
  expect(cycle.currentStage).toBe("away");
  return cycle;
}

describe("AwayCycle rhythm", () => {
  it.each([
    { x: RIGHT_X, side: "right" },
    { x: 960, side: "left" }, // exactly the middle of the work area
    { x: 961, side: "right" },
  ] as const)("visits 180 s, leaves on the $side, is away 600 s, comes back (x $x)", (c) => {
    const cycle = new AwayCycle({ enabled: true, visitSeconds: 180, awaySeconds: 600 });
    const ctx = context({ currentX: c.x });
    expectChanges(run(cycle, 790, ctx), [
      ["exit", 180],
      ["hide", 180.9],
      ["away", 181.25],
      ["peek", 781.25],
      ["enter", 782.65],
      ["visible", 783.65],
    ]);
    expect(cycle.currentSide).toBe(c.side);
    // The next visit is counted from the moment it was back.
    expectChanges(run(cycle, 174, ctx, 790), [["exit", 963.65]]);
  });

  it("does not leave while it cannot, nor when the rhythm is off", () => {
    const blocked = new AwayCycle({ enabled: true, visitSeconds: 180 });
    expect(run(blocked, 400, context({ canLeave: false }))).toEqual([]);
    expectChanges(run(blocked, 0.5, context()), [["exit", TICK]]);

    expect(run(new AwayCycle(), 2000)).toEqual([]);
  });

  it("passes several stages in one long tick, keeping the time left over", () => {
    const cycle = new AwayCycle();
    cycle.stepOutNow(LEFT_X, WORK, 600);
    expect(cycle.update(2, context())).toEqual({ stageChanged: true });
    expect(cycle.currentStage).toBe("away");
    expect(cycle.stageSeconds).toBeCloseTo(0.75, 9);
    expect(cycle.update(599.2, context()).stageChanged).toBe(false);
    expect(cycle.update(0.05, context()).stageChanged).toBe(true);
    expect(cycle.currentStage).toBe("peek");
    cycle.update(2.4, context());
    expect(cycle.currentStage).toBe("visible");
  });

  it("turning the rhythm off brings an automatic absence to an end, not a manual one", () => {
    const auto = new AwayCycle({ enabled: true, visitSeconds: 1 });
    run(auto, 3);
    expect(auto.currentStage).toBe("away");
    auto.setConfig({ enabled: false });
    expect(auto.currentStage).toBe("peek");

    const manual = away();
    manual.setConfig({ enabled: false });
    expect(manual.currentStage).toBe("away");
  });
});

describe("AwayCycle manual step-out", () => {
  it("lasts the seconds asked for with the rhythm off, then stays", () => {
    const cycle = new AwayCycle();
    cycle.stepOutNow(RIGHT_X, WORK, 300);
    expectChanges(run(cycle, 2000), [
      ["hide", 0.9],
      ["away", 1.25],
      ["peek", 301.25],
      ["enter", 302.65],
      ["visible", 303.65],
    ]);
    expect(cycle.currentSide).toBe("right");
  });

  it.each([
    { seconds: undefined, back: 601.25 },
    { seconds: 0, back: 2.25 },
    { seconds: Number.NaN, back: 601.25 },
  ])("asked for $seconds s, peeks in again at $back s", ({ seconds, back }) => {
    const cycle = new AwayCycle({ awaySeconds: 600 });
    cycle.stepOutNow(LEFT_X, WORK, seconds);
    expect(run(cycle, back + 0.5).find(([stage]) => stage === "peek")?.[1]).toBeCloseTo(back, 5);
  });

  // Stepped out for 5 s: away at 1.25 s, peek at 6.25 s, enter at 7.65 s.
  it.each([
    { from: "exit", after: 0.5, stage: "peek", elapsed: 0 },
    { from: "hide", after: 1, stage: "peek", elapsed: 0 },
    { from: "away", after: 3, stage: "peek", elapsed: 0 },
    { from: "peek", after: 6.75, stage: "peek", elapsed: 0.5 },
    { from: "enter", after: 8, stage: "enter", elapsed: 0.35 },
  ] as const)("returnNow in $from gives $stage", ({ from, after, stage, elapsed }) => {
    const cycle = new AwayCycle();
    cycle.stepOutNow(LEFT_X, WORK, 5);
    run(cycle, after);
    expect(cycle.currentStage).toBe(from);
    cycle.returnNow();
    expect(cycle.currentStage).toBe(stage);
    expect(cycle.stageSeconds).toBeCloseTo(elapsed, 6);
  });

  it("returnNow while visible restarts the visit", () => {
    const cycle = new AwayCycle({ enabled: true, visitSeconds: 180 });
    run(cycle, 170);
    cycle.returnNow();
    expect(run(cycle, 179)).toEqual([]);
    expect(run(cycle, 1).map(([stage]) => stage)).toEqual(["exit"]);
  });

  it("stepping out during the peek sends it out again", () => {
    const cycle = away(LEFT_X, 5);
    cycle.returnNow();
    cycle.stepOutNow(RIGHT_X, WORK, 5);
    expect([cycle.currentStage, cycle.currentSide]).toEqual(["exit", "right"]);
  });
});

describe("AwayCycle holds", () => {
  it("keeps it away past the away time until the last reason is released", () => {
    const cycle = new AwayCycle({ enabled: true, awaySeconds: 600 });
    cycle.holdAway("activity:1", RIGHT_X, WORK);
    cycle.holdAway("fullscreen", RIGHT_X, WORK);
    expect([cycle.currentStage, cycle.currentSide]).toEqual(["exit", "right"]);
    expectChanges(run(cycle, 2000), [
      ["hide", 0.9],
      ["away", 1.25],
    ]);
    cycle.releaseAway("activity:1");
    expect(cycle.currentStage).toBe("away");
    cycle.releaseAway("fullscreen");
    expect(cycle.currentStage).toBe("peek");
    expect(cycle.heldReasons).toEqual([]);
  });

  it("release during a running manual step-out lets it run out", () => {
    const cycle = away(LEFT_X, 300);
    cycle.holdAway("fullscreen", LEFT_X, WORK);
    run(cycle, 100);
    cycle.releaseAway("fullscreen");
    expect(cycle.currentStage).toBe("away");
    expectChanges(run(cycle, 200), [["peek", 200]]);
  });

  it("release after the manual time ran out brings it back at once", () => {
    const cycle = away(LEFT_X, 10);
    cycle.holdAway("fullscreen", LEFT_X, WORK);
    expect(run(cycle, 100)).toEqual([]);
    cycle.releaseAway("fullscreen");
    expect(cycle.currentStage).toBe("peek");
  });

  it("a hold during exit or hide of a manual step-out is released without cutting it short", () => {
    const cycle = new AwayCycle();
    cycle.stepOutNow(LEFT_X, WORK, 300);
    cycle.holdAway("activity:2", LEFT_X, WORK);
    cycle.update(1, context());
    cycle.releaseAway("activity:2");
    expect(cycle.currentStage).toBe("hide");
  });

  it.each([
    { stage: "visible", leaves: true },
    { stage: "peek", leaves: true },
    { stage: "enter", leaves: true },
    { stage: "away", leaves: false },
  ] as const)("a hold in $stage starts an exit: $leaves", ({ stage, leaves }) => {
    const cycle = away(RIGHT_X, 5);
    if (stage !== "away") cycle.returnNow();
    if (stage === "enter") cycle.update(1.5, context());
    if (stage === "visible") cycle.update(3, context());
    expect(cycle.currentStage).toBe(stage);
    cycle.holdAway("activity:3", LEFT_X, WORK);
    expect(cycle.currentStage).toBe(leaves ? "exit" : "away");
    expect(cycle.currentSide).toBe(leaves ? "left" : "right");
  });

  it("ignores an empty reason, a second hold of one reason and a reason never held", () => {
    const cycle = new AwayCycle();
    cycle.holdAway("", LEFT_X, WORK);
    expect(cycle.currentStage).toBe("visible");

    const automatic = new AwayCycle({ enabled: true, visitSeconds: 1, awaySeconds: 600 });
    run(automatic, 3);
    automatic.releaseAway("fullscreen");
    expect(automatic.currentStage).toBe("away");

    automatic.holdAway("activity:1", LEFT_X, WORK);
    automatic.holdAway("activity:1", LEFT_X, WORK);
    expect(automatic.heldReasons).toEqual(["activity:1"]);
  });

  it("reset forgets holds and the manual time", () => {
    const cycle = away(LEFT_X, 300);
    cycle.holdAway("fullscreen", LEFT_X, WORK);
    cycle.reset();
    expect([cycle.currentStage, cycle.heldReasons, cycle.isAway]).toEqual(["visible", [], false]);
    expect(run(cycle, 1000)).toEqual([]);
  });
});

describe("AwayCycle drawing", () => {
  /** Out at `side`, then `seconds` into stage `from` ("exit" or "peek"). */
  function at(side: "left" | "right", from: "exit" | "peek", seconds: number): AwayCycle {
    const cycle = away(side === "left" ? LEFT_X : RIGHT_X);
    if (from === "exit") {
      cycle.stepOutNow(side === "left" ? LEFT_X : RIGHT_X, WORK);
    } else {
      cycle.returnNow();
    }
    cycle.update(seconds, context());
    return cycle;
  }

  it.each([
    // from, seconds into it, stage reached, offset on the left, tilt on the left
    ["exit", 0.5, "exit", 0, 0],
    ["exit", 0.9 + 0.175, "hide", -0.5, 0],
    ["exit", 0.9 + 0.35, "away", null, null],
    ["peek", 0, "peek", -1, 10],
    ["peek", 0.325, "peek", -0.76, 10],
    ["peek", 1, "peek", -0.52, 10],
    ["peek", 1.4 + 0.225, "enter", -0.26, 0],
    ["peek", 1.4 + 0.6, "enter", 0, 0],
    ["peek", 2.4, "visible", null, null],
  ] as const)("%s + %d s: %s, offset %d, tilt %d", (from, seconds, stage, offset, tilt) => {
    for (const side of ["left", "right"] as const) {
      const cycle = at(side, from, seconds);
      expect(cycle.currentStage).toBe(stage);
      expect(cycle.isTransitioning).toBe(offset !== null);
      const effect = cycle.entrance;
      if (offset === null || tilt === null) {
        expect(effect).toBeNull();
        continue;
      }
      const mirror = side === "left" ? 1 : -1;
      expect(effect?.offset).toBeCloseTo(offset * mirror, 9);
      expect(effect?.tilt).toBe(tilt * mirror + 0);
    }
  });

  it.each([
    // walking out is linear, walking in eases; both between the edge and 18 px inside
    ["left", "exit", 0, 18],
    ["left", "exit", 0.45, 9],
    ["left", "exit", 0.9 + 0.1, 0],
    ["right", "exit", 0.225, 1802 + 4.5],
    ["left", "peek", 0.7, 0],
    ["left", "peek", 1.4 + 0.25, 18 * 0.15625],
    ["right", "peek", 1.4 + 0.75, 1820 - 18 * 0.84375],
    ["right", "peek", 2.4, 1820], // visible: the caller places it then, not the cycle
  ] as const)("%s, %s + %d s: x %d", (side, from, seconds, x) => {
    const position = at(side, from, seconds).position(WORK, SIZE);
    expect(position.x).toBeCloseTo(x, 9);
    expect(position.y).toBe(940);
  });
});
