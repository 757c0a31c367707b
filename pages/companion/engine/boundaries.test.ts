import { describe, expect, it } from "vitest";
import type { Point, Rect } from "../../shared/geometry";
import { Boundaries, clampSize, companionSize } from "./boundaries";

const workArea: Rect = { x: 100, y: 50, width: 1000, height: 700 };
const box = { width: 128, height: 128 };

describe("companion size", () => {
  it.each([
    [10, 16],
    [3000, 2048],
    [127.5, 128],
    [16, 16],
    [2048, 2048],
    [Number.NaN, 16],
    [Number.POSITIVE_INFINITY, 16],
    [Number.NEGATIVE_INFINITY, 16],
  ])("clampSize(%d) is %d", (value, size) => {
    expect(clampSize(value)).toBe(size);
  });

  it.each([
    ["the scale setting", 0.5, { width: 64, height: 80 }],
    ["a scale that would give 10 px", 10 / 128, { width: 16, height: 16 }],
    ["a scale that would give 3000 px", 3000 / 128, { width: 2048, height: 2048 }],
  ])("multiplies frame size, default scale and %s", (_, scale, size) => {
    expect(companionSize({ width: 64, height: 80 }, 2, scale)).toEqual(size);
  });

  it("takes the scale setting as 1 before settings are read", () => {
    expect(companionSize({ width: 64, height: 80 }, 1.5)).toEqual({ width: 96, height: 120 });
  });
});

describe("Boundaries", () => {
  it("derives the limits from the work area and the box", () => {
    const b = new Boundaries(workArea, box);
    expect([b.minX, b.maxX, b.minY, b.groundY]).toEqual([100, 972, 50, 622]);
    b.setBounds({ x: 0, y: 0, width: 500, height: 400 });
    b.setSize({ width: 100, height: 50 });
    expect([b.minX, b.maxX, b.minY, b.groundY]).toEqual([0, 400, 0, 350]);
    expect(b.currentBounds).toEqual({ x: 0, y: 0, width: 500, height: 400 });
    expect(b.companionSize).toEqual({ width: 100, height: 50 });
  });

  it.each<[string, Rect, Point, Point]>([
    ["inside", workArea, { x: 300, y: 200 }, { x: 300, y: 200 }],
    ["left and above", workArea, { x: 0, y: 0 }, { x: 100, y: 50 }],
    ["right and below", workArea, { x: 5000, y: 5000 }, { x: 972, y: 622 }],
    [
      "in a work area narrower than the box",
      { x: 100, y: 50, width: 60, height: 700 },
      { x: 500, y: 200 },
      { x: 100, y: 200 },
    ],
    [
      "in a work area lower than the box",
      { x: 100, y: 50, width: 1000, height: 60 },
      { x: 300, y: 500 },
      { x: 300, y: 50 },
    ],
  ])("clamps a position %s", (_, area, p, clamped) => {
    const b = new Boundaries(area, box);
    expect(b.clampPosition(p)).toEqual(clamped);
    expect(b.isWithin(p)).toBe(p.x === clamped.x && p.y === clamped.y);
  });

  it.each([
    [622, true],
    [621, true],
    [621.5, true],
    [620.99, false],
    [100, false],
  ])("isGrounded at y = %d is %s", (y, grounded) => {
    expect(new Boundaries(workArea, box).isGrounded({ x: 300, y })).toBe(grounded);
  });

  it.each<[string, Rect, Point]>([
    ["the middle of the floor", workArea, { x: 536, y: 622 }],
    [
      "the left edge of a narrow work area",
      { x: 100, y: 50, width: 60, height: 700 },
      { x: 100, y: 622 },
    ],
  ])("gives %s as the safe position", (_, area, safe) => {
    expect(new Boundaries(area, box).safePosition()).toEqual(safe);
  });
});
