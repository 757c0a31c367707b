import { describe, expect, it, vi } from "vitest";
import type { Point, Rect } from "../../shared/geometry";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { Boundaries } from "./boundaries";
import { MAX_FALL_SPEED, Movement, type MovementMode, type WalkResult } from "./movement";

const TICK = 1 / 60;
// A 100 px box: x runs 0 .. 900, the floor is y = 500.
const area: Rect = { x: 0, y: 0, width: 1000, height: 600 };
const FLOOR = 500;

function setup(start: Point = { x: 100, y: FLOOR }, workArea: Rect = area, walkSpeed = 70) {
  const boundaries = new Boundaries(workArea, { width: 100, height: 100 });
  const log = recordingLogger();
  const movement = new Movement(boundaries, start, { walkSpeed, runSpeed: null }, log);
  const published = vi.fn();
  movement.subscribe(published);
  const settled = vi.fn<(result: WalkResult) => void>();
  return { boundaries, log, movement, published, settled };
}

/** Ticks until `done` holds (at most 30 s of ticks); returns the number of ticks. */
function tickUntil(movement: Movement, done: () => boolean, dt = TICK): number {
  for (let ticks = 1; ticks <= 1800; ticks++) {
    movement.update(dt);
    if (done()) return ticks;
  }
  throw new Error(`never settled: ${JSON.stringify(movement.getSnapshot())}`);
}

const snapshotOf = (m: Movement) => JSON.stringify(m.getSnapshot());

describe("walking", () => {
  it("walks 100 px at 70 px/s in about 1.43 s and lands exactly on the target", () => {
    const { movement, settled } = setup();
    movement.walkTo(200, settled);
    expect(movement.getSnapshot()).toMatchObject({ mode: "walking", direction: "right" });
    let ticks = 0;
    while (settled.mock.calls.length === 0) {
      const before = movement.getSnapshot().position.x;
      movement.update(TICK);
      ticks += 1;
      const x = movement.getSnapshot().position.x;
      // Never beyond the target, and arriving only on the tick that would overshoot.
      expect(x, snapshotOf(movement)).toBeLessThanOrEqual(200);
      if (settled.mock.calls.length > 0) expect(before + 70 * TICK).toBeGreaterThan(200);
    }
    expect(ticks * TICK).toBeCloseTo(1.43, 2);
    expect(settled.mock.calls).toEqual([["arrived"]]);
    expect(movement.getSnapshot()).toEqual({
      position: { x: 200, y: FLOOR },
      direction: "right",
      mode: "idle",
      grounded: true,
    });
  });

  it.each([
    ["beyond the right edge", 5000, 900, "right"],
    ["beyond the left edge", -50, 0, "left"],
    ["to a fractional x", 123.6, 124, "right"],
    ["to the current x", 100, 100, "right"],
  ])("walks %s (%d) to x = %d", (_, target, expected, direction) => {
    const { movement, settled } = setup();
    movement.walkTo(target, settled);
    expect(movement.getSnapshot().direction).toBe(direction);
    tickUntil(movement, () => settled.mock.calls.length > 0);
    expect(movement.getSnapshot().position.x).toBe(expected);
    expect(settled.mock.calls).toEqual([["arrived"]]);
  });

  it("keeps x at the left edge of a work area narrower than the box", () => {
    const { movement, settled } = setup({ x: 40, y: FLOOR }, { ...area, width: 60 });
    expect(movement.getSnapshot().position.x).toBe(0);
    movement.walkTo(500, settled);
    tickUntil(movement, () => settled.mock.calls.length > 0);
    expect(movement.getSnapshot().position.x).toBe(0);
  });

  it("walks at a new speed after setConfig and refuses unusable speeds", () => {
    const { movement, log } = setup();
    movement.setConfig({ walkSpeed: 120, runSpeed: 300 });
    expect([movement.getWalkSpeed(), movement.getRunSpeed()]).toEqual([120, 300]);
    movement.setConfig({ walkSpeed: 60 });
    expect(movement.getRunSpeed()).toBe(60);
    movement.setConfig({ walkSpeed: Number.NaN });
    expect(movement.getWalkSpeed()).toBe(60);
    expect(log.lines.map((l) => l.message)).toEqual(["Ignored unusable movement speeds"]);
    movement.walkTo(400, vi.fn());
    movement.update(0.5);
    expect(movement.getSnapshot().position.x).toBe(130);
  });

  it.each([0, -5, Number.NaN])("refuses to be built with walking speed %d", (walkSpeed) => {
    expect(() => setup(undefined, undefined, walkSpeed)).toThrow(RangeError);
  });

  it("turns toward a point without moving, publishing only a real turn", () => {
    const { movement, published } = setup({ x: 100, y: FLOOR });
    movement.faceToward(151);
    expect(published).not.toHaveBeenCalled();
    movement.faceToward(149);
    expect(movement.getSnapshot()).toMatchObject({ direction: "left", position: { x: 100 } });
    expect(published).toHaveBeenCalledTimes(1);
  });
});

describe("walk callbacks are called exactly once", () => {
  const interruptions: [string, (m: Movement, b: Boundaries) => void, MovementMode][] = [
    ["stop", (m) => m.stop(), "idle"],
    ["a second walkTo", (m) => m.walkTo(50, vi.fn()), "walking"],
    ["setPosition without a mode", (m) => m.setPosition({ x: 300, y: FLOOR }), "idle"],
    ["setPosition with a mode", (m) => m.setPosition({ x: 300, y: 100 }, "falling"), "falling"],
    ["hold", (m) => m.hold(), "held"],
    [
      "revalidate after the work area shrank",
      (m, b) => {
        b.setBounds({ ...area, width: 200 });
        m.revalidate();
      },
      "idle",
    ],
  ];

  it.each(interruptions)('with "cancelled" on %s', (_, interrupt, mode) => {
    const { movement, boundaries, settled } = setup();
    movement.walkTo(800, settled);
    movement.update(TICK);
    interrupt(movement, boundaries);
    // Synchronously, before the next tick moves anything.
    expect(settled.mock.calls).toEqual([["cancelled"]]);
    expect(movement.getSnapshot().mode).toBe(mode);
    for (let i = 0; i < 1200; i++) movement.update(TICK);
    expect(settled.mock.calls).toEqual([["cancelled"]]);
  });

  it("lets the second of two walks arrive after cancelling the first", () => {
    const { movement } = setup();
    const first = vi.fn();
    const second = vi.fn();
    movement.walkTo(800, first);
    movement.update(TICK);
    movement.walkTo(50, second);
    expect(first.mock.calls).toEqual([["cancelled"]]);
    expect(second).not.toHaveBeenCalled();
    expect(movement.getSnapshot().direction).toBe("left");
    tickUntil(movement, () => second.mock.calls.length > 0);
    expect([first.mock.calls, second.mock.calls]).toEqual([[["cancelled"]], [["arrived"]]]);
    expect(movement.getSnapshot().position.x).toBe(50);
  });

  it("keeps a walk that a cancelled owner starts from its callback", () => {
    const { movement } = setup();
    const retry = vi.fn();
    movement.walkTo(800, (result) => {
      if (result === "cancelled") movement.walkTo(600, retry);
    });
    movement.stop();
    expect(movement.getSnapshot().mode).toBe("walking");
    tickUntil(movement, () => retry.mock.calls.length > 0);
    expect(retry.mock.calls).toEqual([["arrived"]]);
    expect(movement.getSnapshot().position.x).toBe(600);
  });

  it.each<[string, (m: Movement) => void]>([
    ["while held", (m) => m.hold()],
    ["to a target that is not a number", () => undefined],
  ])("cancels at once a walk requested %s", (name, prepare) => {
    const { movement, settled } = setup();
    prepare(movement);
    const before = movement.getSnapshot();
    movement.walkTo(name.includes("held") ? 500 : Number.NaN, settled);
    expect(settled.mock.calls).toEqual([["cancelled"]]);
    expect(movement.getSnapshot()).toBe(before);
  });
});

describe("gravity", () => {
  it("drops a character released 300 px above the floor in about 0.5 s", () => {
    const { movement, published } = setup();
    movement.hold();
    movement.setPosition({ x: 100, y: FLOOR - 300 }, "held");
    movement.release();
    expect(movement.getSnapshot()).toMatchObject({ mode: "falling", grounded: false });
    published.mockClear();

    const ticks = tickUntil(movement, () => movement.getSnapshot().grounded);
    expect(ticks * TICK).toBeCloseTo(0.5, 2);
    expect(movement.getSnapshot()).toEqual({
      position: { x: 100, y: FLOOR },
      direction: "right",
      mode: "idle",
      grounded: true,
    });
    expect(movement.velocityY).toBe(0);
    // One notification per falling tick, the last one for the landing.
    expect(published).toHaveBeenCalledTimes(ticks);
    movement.update(TICK);
    expect(published).toHaveBeenCalledTimes(ticks);
  });

  it("never falls faster than 2000 px/s", () => {
    const { movement } = setup({ x: 0, y: 0 }, { ...area, height: 5000 });
    let fastest = 0;
    let y = 0;
    tickUntil(movement, () => {
      const next = movement.getSnapshot().position.y;
      fastest = Math.max(fastest, (next - y) / TICK);
      y = next;
      expect(movement.velocityY).toBeLessThanOrEqual(MAX_FALL_SPEED);
      return movement.getSnapshot().grounded;
    });
    expect(fastest).toBeCloseTo(MAX_FALL_SPEED, 6);
  });

  it.each<[MovementMode, MovementMode]>([
    ["idle", "falling"],
    ["walking", "walking"],
  ])("pulls a character placed %s above the floor down, in mode %s", (placed, during) => {
    const { movement } = setup();
    movement.setPosition({ x: 100, y: 100 }, placed);
    movement.update(TICK);
    expect(movement.getSnapshot().mode).toBe(during);
    expect(movement.getSnapshot().position.y).toBeGreaterThan(100);
  });

  it("walks and drops at once", () => {
    const { movement, settled } = setup({ x: 100, y: 100 });
    movement.walkTo(300, settled);
    movement.update(0.1);
    expect(movement.getSnapshot()).toMatchObject({ mode: "walking", position: { x: 107, y: 124 } });
  });
});

describe("holding", () => {
  it("ignores ticks entirely while held", () => {
    const { movement, published } = setup();
    movement.hold();
    movement.setPosition({ x: 300, y: 100 }, "held");
    const before = movement.getSnapshot();
    published.mockClear();
    for (let i = 0; i < 120; i++) movement.update(TICK);
    expect(movement.getSnapshot()).toBe(before);
    expect(published).not.toHaveBeenCalled();
  });

  it.each([
    [FLOOR, "idle"],
    [FLOOR - 1, "idle"],
    [FLOOR - 2, "falling"],
  ])("releases at y = %d into mode %s", (y, mode) => {
    const { movement } = setup();
    movement.hold();
    movement.setPosition({ x: 300, y }, "held");
    movement.release();
    expect(movement.getSnapshot().mode).toBe(mode);
  });

  it("ignores release when nothing is held", () => {
    const { movement, settled } = setup();
    movement.walkTo(300, settled);
    movement.release();
    expect(movement.getSnapshot().mode).toBe("walking");
    expect(settled).not.toHaveBeenCalled();
  });
});

describe("positions from outside", () => {
  it.each<[string, Point, Point]>([
    ["inside", { x: 300, y: 200 }, { x: 300, y: 200 }],
    ["outside", { x: 2000, y: -40 }, { x: 900, y: 0 }],
    ["with a coordinate that is not a number", { x: Number.NaN, y: 200 }, { x: 100, y: 200 }],
  ])("setPosition clamps a point %s", (_, p, expected) => {
    const { movement } = setup();
    movement.setPosition(p);
    expect(movement.getSnapshot().position).toEqual(expected);
  });

  it("corrects a position the shrunken work area left outside", () => {
    const { movement, boundaries, log, published } = setup({ x: 800, y: FLOOR });
    boundaries.setBounds({ x: 0, y: 0, width: 600, height: 400 });
    movement.revalidate();
    expect(movement.getSnapshot()).toMatchObject({ position: { x: 500, y: 300 }, grounded: true });
    expect(log.lines).toEqual([
      {
        level: "warn",
        message: "Position outside work area; correcting",
        detail: { from: { x: 800, y: 500 }, to: { x: 500, y: 300 } },
      },
    ]);
    expect(published).toHaveBeenCalledTimes(1);
  });

  it("leaves a position inside alone and lets it fall to a lowered floor on the next tick", () => {
    const { movement, boundaries, log, published } = setup();
    boundaries.setBounds({ ...area, height: 800 });
    movement.revalidate();
    expect(log.lines).toEqual([]);
    expect(published).not.toHaveBeenCalled();
    movement.update(TICK);
    expect(movement.getSnapshot()).toMatchObject({ mode: "falling", grounded: false });
  });
});

describe("snapshots", () => {
  it("are frozen and published only on change", () => {
    const { movement, published } = setup();
    const first = movement.getSnapshot();
    expect(Object.isFrozen(first) && Object.isFrozen(first.position)).toBe(true);
    for (let i = 0; i < 60; i++) movement.update(TICK);
    movement.stop();
    movement.setPosition({ x: 100, y: FLOOR });
    expect(published).not.toHaveBeenCalled();
    expect(movement.getSnapshot()).toBe(first);
  });

  it("stop notifying after unsubscribe", () => {
    const { movement } = setup();
    const listener = vi.fn();
    const unsubscribe = movement.subscribe(listener);
    movement.walkTo(300, vi.fn());
    unsubscribe();
    movement.update(TICK);
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
