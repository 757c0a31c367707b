import { describe, expect, it } from "vitest";
import type { Rect } from "../../shared/geometry";
import {
  characterRect,
  layoutDuo,
  layoutSingle,
  sameLayout,
  windowOrigin,
  type Figure,
} from "./window-layout";

const workArea: Rect = { x: 0, y: 0, width: 1920, height: 1040 };
const size128 = { width: 128, height: 128 };
const floorY = workArea.height - 128;

describe("layoutSingle", () => {
  it("without a bubble is exactly the character", () => {
    expect(layoutSingle(size128, { x: 100, y: floorY }, workArea, false)).toEqual({
      kind: "single",
      windowSize: { width: 128, height: 128 },
      characterOffset: { x: 0, y: 0 },
      bubble: null,
      tailX: 64,
    });
  });

  it.each([
    // x, side, character offset x, tail x, window origin x
    [100, "right", 0, 64, 100],
    [1680, "right", 0, 64, 1680], // 1680 + 240 = 1920 stays on the work area
    [1681, "left", 112, 176, 1569],
    [1750, "left", 112, 176, 1638],
  ] as const)("with a bubble at x %d grows %s", (x, side, offsetX, tailX, originX) => {
    const position = { x, y: floorY };
    const layout = layoutSingle(size128, position, workArea, true);
    expect(layout).toEqual({
      kind: "single",
      windowSize: { width: 240, height: 244 },
      characterOffset: { x: offsetX, y: 116 },
      bubble: { x: 0, y: 0, side },
      tailX,
    });
    expect(windowOrigin(layout, position, workArea)).toEqual({ x: originX, y: floorY - 116 });
  });

  it("a character wider than the bubble makes the bubble as wide as the window", () => {
    const layout = layoutSingle({ width: 300, height: 200 }, { x: 1700, y: 500 }, workArea, true);
    expect(layout.windowSize).toEqual({ width: 300, height: 316 });
    expect(layout.characterOffset).toEqual({ x: 0, y: 116 });
    expect(layout.bubble?.side).toBe("left");
    expect(layout.tailX).toBe(150);
  });

  it("a work area off the origin decides the side by its own right edge", () => {
    const second: Rect = { x: 1920, y: 0, width: 1280, height: 1000 };
    expect(layoutSingle(size128, { x: 2960, y: 0 }, second, true).bubble?.side).toBe("right");
    expect(layoutSingle(size128, { x: 2961, y: 0 }, second, true).bubble?.side).toBe("left");
  });
});

describe("windowOrigin and characterRect", () => {
  it("pins a bubble window to the top and draws the character 66 px lower", () => {
    const area: Rect = { x: 0, y: 30, width: 1920, height: 1010 };
    const position = { x: 400, y: 30 + 50 };
    const layout = layoutSingle(size128, position, area, true);
    const origin = windowOrigin(layout, position, area);
    expect(origin).toEqual({ x: 400, y: 30 });
    const drawn = characterRect(layout, origin, size128);
    expect(drawn).toEqual({ x: 400, y: position.y + 66, width: 128, height: 128 });
  });

  it.each([
    // position, expected origin: the window never leaves the work area
    [
      { x: -40, y: 500 },
      { x: 0, y: 500 },
    ],
    [
      { x: 1900, y: 500 },
      { x: 1792, y: 500 },
    ],
    [
      { x: 500, y: 1000 },
      { x: 500, y: 912 },
    ],
    [
      { x: 500, y: -10 },
      { x: 500, y: 0 },
    ],
    [
      { x: 99.5, y: 300.4 },
      { x: 100, y: 300 },
    ],
  ])("clamps the character window at %o to %o", (position, origin) => {
    const layout = layoutSingle(size128, position, workArea, false);
    expect(windowOrigin(layout, position, workArea)).toEqual(origin);
  });

  it("pins a window larger than the work area to the left and top edges", () => {
    const small: Rect = { x: 10, y: 20, width: 100, height: 100 };
    const layout = layoutSingle(size128, { x: 50, y: 50 }, small, false);
    expect(windowOrigin(layout, { x: 50, y: 50 }, small)).toEqual({ x: 10, y: 20 });
  });

  it("draws the character where clamping moved the window", () => {
    const position = { x: -40, y: 500 };
    const layout = layoutSingle(size128, position, workArea, false);
    const origin = windowOrigin(layout, position, workArea);
    expect(characterRect(layout, origin, size128)).toEqual({
      x: 0,
      y: 500,
      width: 128,
      height: 128,
    });
  });
});

describe("layoutDuo", () => {
  const main: Figure = { size: size128, position: { x: 600, y: floorY } };
  const partner: Figure = { size: size128, position: { x: 600 + 128 + 14, y: floorY } };

  it("without a bubble is the union of both characters", () => {
    const layout = layoutDuo(main, partner, workArea, false, "partner");
    expect(layout).toEqual({
      kind: "duo",
      windowSize: { width: 270, height: 128 },
      characterOffset: { x: 0, y: 0 },
      partnerOffset: { x: 142, y: 0 },
      bubble: null,
      tailX: 206,
      speaker: "partner",
    });
    expect(windowOrigin(layout, main.position, workArea)).toEqual({ x: 600, y: floorY });
  });

  it.each([
    // speaker, tail x, bubble x (tail − 120 clamped to 0 .. 30), side
    ["partner", 206, 30, "left"],
    ["main", 64, 0, "right"],
  ] as const)(
    "with a bubble spoken by the %s points the tail at x %d",
    (speaker, tailX, bubbleX, side) => {
      const layout = layoutDuo(main, partner, workArea, true, speaker);
      expect(layout.windowSize).toEqual({ width: 270, height: 244 });
      expect(layout.characterOffset).toEqual({ x: 0, y: 116 });
      expect(layout.partnerOffset).toEqual({ x: 142, y: 116 });
      expect(layout.tailX).toBe(tailX);
      expect(layout.bubble).toEqual({ x: bubbleX, y: 0, side });
    },
  );

  it("centres a bubble wider than the pair over it, kept on the work area", () => {
    const a: Figure = { size: { width: 64, height: 64 }, position: { x: 500, y: 900 } };
    const b: Figure = { size: { width: 64, height: 80 }, position: { x: 580, y: 884 } };
    const layout = layoutDuo(a, b, workArea, true, "main");
    // Union 144 × 80 at (500, 884); the 240 px window starts 48 px further left.
    expect(layout.windowSize).toEqual({ width: 240, height: 196 });
    expect(layout.characterOffset).toEqual({ x: 48, y: 132 });
    expect(layout.partnerOffset).toEqual({ x: 128, y: 116 });
    expect(layout.tailX).toBe(80);
    expect(layout.bubble).toEqual({ x: 0, y: 0, side: "right" });
    expect(windowOrigin(layout, a.position, workArea)).toEqual({ x: 452, y: 768 });

    const atLeftEdge = layoutDuo(
      { ...a, position: { x: 10, y: 900 } },
      { ...b, position: { x: 90, y: 884 } },
      workArea,
      true,
      "partner",
    );
    // Centring would start at −38; the work area keeps the window at 0.
    expect(atLeftEdge.characterOffset.x).toBe(10);
    expect(atLeftEdge.partnerOffset.x).toBe(90);
    expect(atLeftEdge.tailX).toBe(122);
    expect(atLeftEdge.bubble).toEqual({ x: 0, y: 0, side: "left" });
  });
});

describe("sameLayout", () => {
  it("tells equal layouts from changed ones", () => {
    const a = layoutSingle(size128, { x: 100, y: 0 }, workArea, true);
    expect(sameLayout(a, layoutSingle(size128, { x: 100, y: 0 }, workArea, true))).toBe(true);
    expect(sameLayout(a, layoutSingle(size128, { x: 1800, y: 0 }, workArea, true))).toBe(false);
    expect(sameLayout(a, layoutSingle(size128, { x: 100, y: 0 }, workArea, false))).toBe(false);
    const m: Figure = { size: size128, position: { x: 0, y: 0 } };
    const p: Figure = { size: size128, position: { x: 140, y: 0 } };
    const duo = layoutDuo(m, p, workArea, true, "main");
    expect(sameLayout(duo, layoutDuo(m, p, workArea, true, "main"))).toBe(true);
    expect(sameLayout(duo, layoutDuo(m, p, workArea, true, "partner"))).toBe(false);
  });
});
