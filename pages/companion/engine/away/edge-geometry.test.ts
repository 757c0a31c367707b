import { describe, expect, it } from "vitest";
import { edgeGeometry, nearerSide, sideOfMiddle, smoothstep } from "./edge-geometry";

const SIZE = { width: 100, height: 100 };

describe("edgeGeometry", () => {
  it.each([
    // floor span x1 - x0, then what the inset and spots come to
    { name: "wide floor", area: { x: 50, y: 20, width: 1920, height: 1040 }, x1: 1870, inset: 18 },
    { name: "36 px span", area: { x: 0, y: 0, width: 136, height: 500 }, x1: 36, inset: 18 },
    { name: "20 px span", area: { x: 0, y: 0, width: 120, height: 500 }, x1: 20, inset: 10 },
    { name: "no span", area: { x: 0, y: 0, width: 100, height: 500 }, x1: 0, inset: 0 },
    {
      name: "narrower than the box",
      area: { x: 10, y: 0, width: 60, height: 500 },
      x1: 10,
      inset: 0,
    },
  ])("$name: x1 $x1, inset $inset", ({ area, x1, inset }) => {
    const g = edgeGeometry(area, SIZE);
    expect(g).toMatchObject({ x0: area.x, x1, inset });
    expect([g.edgeX("left"), g.edgeX("right")]).toEqual([area.x, x1]);
    expect([g.insetX("left"), g.insetX("right")]).toEqual([area.x + inset, x1 - inset]);
  });

  it("stands on the bottom of the work area, or at its top when the box is taller", () => {
    expect(edgeGeometry({ x: 0, y: 30, width: 800, height: 600 }, SIZE).floorY).toBe(530);
    expect(edgeGeometry({ x: 0, y: 30, width: 800, height: 60 }, SIZE).floorY).toBe(30);
  });
});

describe("sides", () => {
  const g = edgeGeometry({ x: 0, y: 0, width: 1000, height: 500 }, SIZE); // x1 = 900

  it.each([
    [0, "left"],
    [450, "left"],
    [451, "right"],
    [900, "right"],
  ] as const)("nearer floor end of x %d is %s", (x, side) => {
    expect(nearerSide(x, g)).toBe(side);
  });

  it.each([
    [499, "left"],
    [500, "left"],
    [501, "right"],
  ] as const)("x %d lies on the %s of the work area's middle", (x, side) => {
    expect(sideOfMiddle(x, { x: 0, y: 0, width: 1000, height: 500 })).toBe(side);
  });
});

it("smoothstep eases in and out and holds outside 0 .. 1", () => {
  expect([-1, 0, 0.25, 0.5, 0.75, 1, 2].map(smoothstep)).toEqual([
    0, 0, 0.15625, 0.5, 0.84375, 1, 1,
  ]);
});
