import { describe, expect, it } from "vitest";
import { bubbleBox, bubbleDisplayText, hitboxInWindow, MAX_BUBBLE_CHARS } from "./overlay-geometry";
import { layoutDuo, layoutSingle } from "./window-layout";

const workArea = { x: 0, y: 0, width: 1920, height: 1040 };
const size128 = { width: 128, height: 128 };

describe("bubbleBox", () => {
  it("has no bubble without one in the layout", () => {
    expect(bubbleBox(layoutSingle(size128, { x: 100, y: 900 }, workArea, false))).toBeNull();
  });

  it.each([
    // x, character size, expected box
    [100, size128, { left: 0, top: 0, width: 240, height: 116, tailX: 64 }],
    [1750, size128, { left: 0, top: 0, width: 240, height: 116, tailX: 176 }],
    [100, { width: 300, height: 200 }, { left: 0, top: 0, width: 300, height: 116, tailX: 150 }],
  ])("spans the single window for a character at x %d", (x, size, box) => {
    expect(bubbleBox(layoutSingle(size, { x, y: 500 }, workArea, true))).toEqual(box);
  });

  it("in a duo is at most 240 wide and reaches the higher head", () => {
    const main = { size: size128, position: { x: 600, y: 900 } };
    const partner = { size: { width: 128, height: 160 }, position: { x: 742, y: 868 } };
    const layout = layoutDuo(main, partner, workArea, true, "partner");
    // Window 270 wide; partner centre 206, bubble at 30 (its right edge on the window's).
    expect(bubbleBox(layout)).toEqual({ left: 30, top: 0, width: 240, height: 116, tailX: 176 });
    expect(layout.characterOffset.y).toBe(148);
  });

  it("in a duo never reaches past the window's right edge", () => {
    const main = { size: size128, position: { x: 0, y: 900 } };
    const partner = { size: size128, position: { x: 400, y: 900 } };
    const layout = layoutDuo(main, partner, workArea, true, "partner");
    const box = bubbleBox(layout)!;
    expect(box.left + box.width).toBeLessThanOrEqual(layout.windowSize.width);
    expect(box.width).toBe(240);
  });
});

describe("bubbleDisplayText", () => {
  it.each([
    [null, ""],
    ["   ", ""],
    ["Drink\n\nsome   water ", "Drink some water"],
  ])("folds %j to %j", (text, shown) => {
    expect(bubbleDisplayText(text)).toBe(shown);
  });

  it("cuts runaway text at a word and ends it with an ellipsis", () => {
    const shown = bubbleDisplayText("stretch ".repeat(60));
    expect(shown.length).toBeLessThanOrEqual(MAX_BUBBLE_CHARS + 1);
    expect(shown).toMatch(/ stretch…$/);
  });

  it("cuts a text without blanks at the limit, never through an emoji", () => {
    expect(bubbleDisplayText("a".repeat(500))).toBe(`${"a".repeat(MAX_BUBBLE_CHARS)}…`);
    const emoji = `${"a".repeat(MAX_BUBBLE_CHARS - 1)}😀😀`;
    expect(bubbleDisplayText(emoji)).toBe(`${"a".repeat(MAX_BUBBLE_CHARS - 1)}…`);
  });
});

describe("hitboxInWindow", () => {
  const at = { x: 10, y: 20 };
  const fractions = { x: 0.25, y: 0.5, width: 0.5, height: 0.5 };

  it.each([
    ["no entrance", null, { x: 42, y: 84, width: 64, height: 64 }],
    ["shifted left", { offset: -0.25, tilt: 0 }, { x: 10, y: 84, width: 64, height: 64 }],
    ["shifted out of the box", { offset: 1, tilt: 0 }, null],
    // 90° clockwise about the bottom centre (74, 148): the top swings right; clipped at the box.
    ["tilted a quarter turn", { offset: 0, tilt: 90 }, { x: 74, y: 116, width: 64, height: 32 }],
  ])("%s", (_name, entrance, rect) => {
    expect(hitboxInWindow(at, { width: 128, height: 128 }, fractions, entrance)).toEqual(rect);
  });

  it("rounds a fractional box outwards to whole pixels", () => {
    expect(
      hitboxInWindow(
        { x: 0.5, y: 0 },
        { width: 100, height: 100 },
        {
          x: 0.333,
          y: 0.1,
          width: 0.333,
          height: 0.5,
        },
      ),
    ).toEqual({ x: 33, y: 10, width: 35, height: 50 });
  });
});
