import { describe, expect, it, vi } from "vitest";
import type { Display } from "../../shared/displays/display-manager";
import type { Point } from "../../shared/geometry";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { Priority } from "./animation-player";
import { Boundaries } from "./boundaries";
import { display, sideBySide } from "../testing/display-fixtures";
import { DisplayTopology, type LinkDirection } from "./display-topology";
import { EdgeTravel, type TravelOptions, type TravelStage } from "./edge-travel";
import { Movement } from "./movement";

const TICK = 1 / 60;
const SIZE = { width: 100, height: 100 };

// Lower display with a 40 px panel; the upper one overlaps it horizontally from 500 to 1920.
const lower = display(
  "lower",
  { x: 0, y: 1080, width: 1920, height: 1080 },
  {
    workArea: { x: 0, y: 1080, width: 1920, height: 1040 },
  },
);
const upper = display(
  "upper",
  { x: 500, y: 0, width: 1920, height: 1080 },
  {
    workArea: { x: 500, y: 30, width: 1920, height: 1050 },
  },
);
const floorOf = (d: Display) => d.workArea.y + d.workArea.height - SIZE.height;

/** The controller's side of travel: the current display, its floor, and the tick order. */
function stage(displays: Display[], startOn: Display, start: Point) {
  const topology = new DisplayTopology(displays);
  const boundaries = new Boundaries(startOn.workArea, SIZE);
  const log = recordingLogger();
  const movement = new Movement(boundaries, start, { walkSpeed: 400 }, log);
  const player = { play: vi.fn(() => true) };
  const travel = new EdgeTravel({
    topology,
    movement,
    player,
    size: () => boundaries.companionSize,
    log,
  });
  let current = startOn;
  const entered: string[] = [];
  const onComplete = vi.fn();
  const callbacks = {
    onEnterDisplay: (d: Display) => {
      current = d;
      entered.push(d.id);
      boundaries.setBounds(d.workArea);
    },
    onComplete,
  };
  /** Seconds spent in each stage, stepping travel then movement as the controller does. */
  const durations = new Map<TravelStage, number>();
  const tick = (dt = TICK) => {
    travel.update(dt);
    movement.update(dt);
    durations.set(travel.currentStage, (durations.get(travel.currentStage) ?? 0) + dt);
  };
  const run = (limit = 3000) => {
    for (let i = 0; i < limit && travel.isActive; i++) tick();
    if (travel.isActive)
      throw new Error(`stuck in ${travel.currentStage}: ${JSON.stringify(movement.getSnapshot())}`);
  };
  const begin = (direction: LinkDirection, options?: TravelOptions) =>
    travel.begin(current.id, direction, callbacks, options);
  return {
    travel,
    movement,
    player,
    log,
    entered,
    onComplete,
    durations,
    tick,
    run,
    begin,
    current: () => current,
  };
}

const played = (player: { play: ReturnType<typeof vi.fn> }) =>
  player.play.mock.calls.map((c) => [c[0], c[1]]);

describe("travelling up", () => {
  it("walks from x 100 to the shared range at 500, looks, jumps and lands on the upper floor at 500", () => {
    const s = stage([lower, upper], lower, { x: 100, y: floorOf(lower) });
    expect(s.begin("up")).toBe(true);
    expect(s.travel.currentStage).toBe("approaching_edge");

    while (s.travel.currentStage === "approaching_edge") s.tick();
    expect(s.movement.getSnapshot().position).toEqual({ x: 500, y: floorOf(lower) });
    expect(s.entered).toEqual([]);

    s.run();
    expect(s.current()).toBe(upper);
    expect(s.movement.getSnapshot()).toMatchObject({
      position: { x: 500, y: floorOf(upper) },
      mode: "idle",
      grounded: true,
    });
    expect(s.onComplete).toHaveBeenCalledTimes(1);
    expect(s.durations.get("looking")).toBeCloseTo(0.45, 5);
    expect(s.durations.get("recovering")).toBeCloseTo(0.35, 5);
    expect(played(s.player)).toEqual([
      ["walk", { priority: Priority.NORMAL }],
      ["jump", { priority: Priority.NORMAL }],
      ["land", { priority: Priority.NORMAL }],
      ["idle", { priority: Priority.AMBIENT, force: true }],
    ]);
    expect(s.log.messages("info")).toEqual([
      "Monitor transition requested: lower -> upper (up)",
      "Monitor transition complete",
    ]);
    expect(s.log.messages("debug").filter((m) => m.startsWith("transition "))).toEqual([
      "transition idle -> approaching_edge",
      "transition approaching_edge -> looking",
      "transition looking -> jumping",
      "transition jumping -> falling",
      "transition falling -> landing",
      "transition landing -> recovering",
      "transition recovering -> idle",
    ]);
  });

  it("looks for exactly 0.45 s before jumping", () => {
    const s = stage([lower, upper], lower, { x: 500, y: floorOf(lower) });
    s.begin("up");
    while (s.travel.currentStage === "approaching_edge") s.tick();
    for (let i = 1; i < 27; i++) {
      s.tick();
      expect(s.travel.currentStage, `tick ${i}`).toBe("looking");
    }
    s.tick();
    expect(s.travel.currentStage).not.toBe("looking");
    expect(s.entered).toEqual(["upper"]);
  });
});

describe("travelling down", () => {
  it("appears at the top of the lower work area, falls to its floor and only then lands", () => {
    const s = stage([lower, upper], upper, { x: 1800, y: floorOf(upper) });
    s.begin("down");
    // Step travel alone on the jumping tick, to see where the jump put the character.
    // A function call, so the compiler does not carry the narrowed stage across updates.
    const stageNow = (): TravelStage => s.travel.currentStage;
    while (stageNow() !== "falling") {
      s.travel.update(TICK);
      if (stageNow() !== "falling") s.movement.update(TICK);
    }
    expect(s.movement.getSnapshot()).toMatchObject({
      position: { x: 1800, y: lower.workArea.y },
      mode: "falling",
    });
    const heights: number[] = [];
    while (stageNow() === "falling") {
      s.movement.update(TICK);
      heights.push(s.movement.getSnapshot().position.y);
      s.travel.update(TICK);
    }
    // Every height but the last is in the air and lower than the one before.
    const inAir = heights.slice(0, -1);
    expect(inAir.length).toBeGreaterThan(10);
    inAir.forEach((y, i) => {
      expect(y).toBeLessThan(floorOf(lower) - 1);
      if (i > 0) expect(y).toBeGreaterThan(inAir[i - 1]);
    });
    expect(s.travel.currentStage).toBe("recovering");
    expect(s.movement.getSnapshot().position).toEqual({ x: 1800, y: floorOf(lower) });
    s.run();
    expect(s.onComplete).toHaveBeenCalledTimes(1);
  });
});

describe("travelling sideways", () => {
  const [a, b] = sideBySide();
  const floor = floorOf(a);
  it.each([
    // direction, start on, start x, approach x (the own floor's end), landing x (the near end)
    ["right", a, 300, 1920 - SIZE.width, 1920],
    ["left", b, 3000, 1920, 1920 - SIZE.width],
  ] as const)(
    "%s: walks to the end of its own floor and lands at the neighbour's near edge",
    (direction, from, x, approachX, landX) => {
      const s = stage([a, b], from, { x, y: floor });
      expect(s.begin(direction)).toBe(true);
      while (s.travel.currentStage === "approaching_edge") s.tick();
      expect(s.movement.getSnapshot().position).toEqual({ x: approachX, y: floor });
      s.run();
      expect(s.current()).not.toBe(from);
      expect(s.movement.getSnapshot().position).toEqual({ x: landX, y: floor });
    },
  );
});

describe("choosing and refusing", () => {
  const wide = display("wide", { x: 0, y: 1080, width: 3840, height: 1080 });
  const left = display("left", { x: 0, y: 0, width: 1600, height: 1080 });
  const right = display("right", { x: 2000, y: 0, width: 1840, height: 1080 });

  it("takes the display in line with the character, or the one asked for", () => {
    const inLine = stage([wide, left, right], wide, { x: 300, y: floorOf(wide) });
    inLine.begin("up");
    inLine.run();
    expect(inLine.current()).toBe(left);

    const asked = stage([wide, left, right], wide, { x: 300, y: floorOf(wide) });
    asked.begin("up", { toId: "right" });
    while (asked.travel.currentStage === "approaching_edge") asked.tick();
    expect(asked.movement.getSnapshot().position.x).toBe(2000);
    asked.run();
    expect(asked.current()).toBe(right);
  });

  it.each([
    ["no display that way", "down", undefined],
    ["the asked display not that way", "up", "nowhere"],
  ] as const)("refuses with %s", (_, direction, toId) => {
    const s = stage([wide, left, right], wide, { x: 300, y: floorOf(wide) });
    expect(s.begin(direction, { toId })).toBe(false);
    expect(s.travel.isActive).toBe(false);
    expect(s.log.messages("debug")).toEqual([`No display ${direction} of wide`]);
    expect(s.player.play).not.toHaveBeenCalled();
  });

  it("cancelling stops the approach walk and nothing of the old travel happens later", () => {
    const s = stage([lower, upper], lower, { x: 100, y: floorOf(lower) });
    s.begin("up");
    s.tick();
    s.travel.cancel();
    expect(s.travel.currentStage).toBe("idle");
    expect(s.movement.getSnapshot().mode).toBe("idle");
    const stoppedAt = s.movement.getSnapshot().position;
    for (let i = 0; i < 120; i++) s.tick();
    expect(s.movement.getSnapshot().position).toEqual(stoppedAt);
    expect(s.entered).toEqual([]);
    expect(s.onComplete).not.toHaveBeenCalled();
    expect(s.log.messages("info")).toContain("Monitor transition cancelled");
    s.travel.cancel();
    expect(s.log.messages("info").filter((m) => m === "Monitor transition cancelled")).toHaveLength(
      1,
    );
  });
});
