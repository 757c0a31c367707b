import { describe, expect, it } from "vitest";
import type { Rect } from "../../../shared/geometry";
import { recordingLogger } from "../../../shared/testing/recording-logger";
import { Handover, type HandoverStage } from "./handover";

const WORK = { x: 0, y: 0, width: 1920, height: 1040 };
const SIZE = { width: 100, height: 100 };
// Floor ends 0 and 1820, floor y 940; off-screen at -100 and 1920.
const SPEED = 100;

function handover(anchorX = 300, area: Rect = WORK) {
  const log = recordingLogger();
  const h = new Handover(log);
  h.setSpeed(SPEED);
  h.start(anchorX, area, SIZE);
  return { h, log };
}

/** Small ticks until the stage changes; the seconds it took. */
function untilChange(h: Handover, area: Rect = WORK, limit = 60): number {
  const from = h.stage;
  let t = 0;
  while (h.stage === from && t < limit) {
    h.update(0.01, area, SIZE);
    t += 0.01;
  }
  return t;
}

/** Drives a fresh handover from x 300 into `stage`, the visitor and avatars ready at once. */
function reach(stage: HandoverStage) {
  const made = handover();
  const { h } = made;
  if (stage === "idle") h.reset();
  while (h.stage !== stage) {
    if (h.stage === "swapping" || h.stage === "restoring") h.avatarReady();
    else if (h.stage === "present") h.leave();
    else untilChange(h);
  }
  return made;
}

describe("Handover", () => {
  it("walks off the nearer edge at 2.4×, peeks, walks in at 0.7× to 18 px inside, and back", () => {
    const { h, log } = handover(300);
    expect([h.stage, h.side, h.facing, h.position]).toEqual([
      "clearing",
      "left",
      "outward",
      { x: 300, y: 940 },
    ]);

    h.update(0.5, WORK, SIZE);
    expect(h.position.x).toBe(300 - 0.5 * SPEED * 2.4);
    expect(untilChange(h)).toBeCloseTo((180 + 100) / (SPEED * 2.4), 1);
    expect(h.stage).toBe("swapping");
    // Past the edge the window stays put and the picture slides out of it.
    expect([h.position.x, h.offset]).toEqual([0, -1]);

    h.avatarReady();
    h.update(0.55, WORK, SIZE);
    expect([h.stage, h.offset, h.entrance.tilt, h.facing]).toEqual([
      "peeking",
      -0.75,
      10,
      "inward",
    ]);
    h.update(0.55, WORK, SIZE);
    expect([h.stage, h.offset]).toEqual(["arriving", -0.5]);

    h.update(0.5, WORK, SIZE);
    expect(h.offset).toBeCloseTo((-50 + 0.5 * SPEED * 0.7) / 100, 9);
    untilChange(h);
    expect([h.stage, h.isPresenting, h.position, h.offset]).toEqual([
      "present",
      true,
      { x: 18, y: 940 },
      0,
    ]);

    h.leave();
    h.update(0.1, WORK, SIZE);
    expect([h.stage, h.facing]).toEqual(["departing", "outward"]);
    expect(h.position.x).toBeCloseTo(18 - 0.1 * SPEED * 1.6, 9);
    untilChange(h);
    h.avatarReady();
    h.update(1, WORK, SIZE);
    expect([h.stage, h.offset]).toEqual(["returning", 0]);
    expect(h.position.x).toBeCloseTo(-100 + SPEED, 9);
    untilChange(h);
    expect([h.stage, h.isActive, h.position.x]).toEqual(["idle", false, 300]);

    expect(log.messages("debug")).toEqual([
      "handover idle -> clearing",
      "handover clearing -> swapping",
      "handover swapping -> peeking",
      "handover peeking -> arriving",
      "handover arriving -> present",
      "handover present -> departing",
      "handover departing -> restoring",
      "handover restoring -> returning",
      "handover returning -> idle",
    ]);
    expect(log.messages("warn")).toEqual([]);
  });

  it.each([
    { name: "right edge", area: WORK, anchor: 1700, side: "right", home: 1802, offscreen: 1920 },
    {
      name: "right edge of an uneven floor",
      area: { x: 0, y: 0, width: 1920.6, height: 1040 },
      anchor: 1700,
      side: "right",
      home: 1803,
      offscreen: 1920.6,
    },
    {
      name: "narrow floor",
      area: { x: 500, y: 0, width: 120, height: 1040 },
      anchor: 505,
      side: "left",
      home: 510,
      offscreen: 400,
    },
  ] as const)("$name: leaves $side, comes home to $home", (c) => {
    const { h } = handover(c.anchor, c.area);
    expect(h.side).toBe(c.side);
    while (h.stage === "clearing") h.update(0.01, c.area, SIZE);
    expect(h.offset * SIZE.width + h.position.x).toBeCloseTo(c.offscreen, 9);
    h.avatarReady();
    while (h.stage !== "present") h.update(0.01, c.area, SIZE);
    expect(h.position.x).toBe(c.home);
    expect(h.offset).toBe(0);
  });

  it.each([
    {
      stage: "swapping",
      warning: "Visiting avatar is taking too long; going on without it",
      next: "peeking",
    },
    {
      stage: "restoring",
      warning: "Roaming avatar is taking too long; bringing it back anyway",
      next: "returning",
    },
  ] as const)("waits at most 6 s in $stage", ({ stage, warning, next }) => {
    const { h, log } = reach(stage);
    for (let i = 0; i < 359; i++) h.update(1 / 60, WORK, SIZE);
    expect([h.stage, log.messages("warn")]).toEqual([stage, []]);
    h.update(1 / 60, WORK, SIZE);
    expect([h.stage, log.messages("warn")]).toEqual([next, [warning]]);
    // An avatar that turns up late changes nothing any more.
    h.avatarReady();
    expect(h.stage).toBe(next);
  });

  it.each([
    ["idle", "idle"],
    ["clearing", "departing"],
    ["swapping", "restoring"],
    ["peeking", "departing"],
    ["arriving", "departing"],
    ["present", "departing"],
    ["departing", "departing"],
    ["restoring", "restoring"],
    ["returning", "returning"],
  ] as const)("leave in %s goes to %s", (stage, next) => {
    const { h } = reach(stage);
    h.update(0.05, WORK, SIZE);
    const before = h.offset;
    h.leave();
    expect(h.stage).toBe(next);
    expect(h.facing).toBe(next === "departing" ? "outward" : "inward");
    expect(h.offset).toBe(before);
  });

  it("returns to where it stood, held to the floor of a work area that shrank meanwhile", () => {
    const { h } = reach("restoring");
    const smaller = { x: 0, y: 0, width: 250, height: 1040 }; // floor 0 .. 150
    h.avatarReady();
    while (h.isActive) h.update(0.05, smaller, SIZE);
    expect(h.position).toEqual({ x: 150, y: 940 });
  });

  it("reset stops it where it is drawn", () => {
    const { h, log } = reach("swapping");
    h.reset();
    expect([h.stage, h.isActive, h.offset, h.position.x]).toEqual(["idle", false, 0, 0]);
    expect(log.messages("debug").at(-1)).toBe("handover swapping -> idle");
    h.update(1, WORK, SIZE);
    expect(h.position.x).toBe(0);
  });

  it.each([0, -5, Number.NaN, Number.POSITIVE_INFINITY])("refuses the speed %d", (speed) => {
    const { h, log } = handover(300);
    h.setSpeed(speed);
    h.update(0.5, WORK, SIZE);
    expect(h.position.x).toBe(300 - 0.5 * SPEED * 2.4);
    expect(log.messages("warn")).toEqual(["Ignored unusable handover speed"]);
  });
});
