import { describe, expect, it } from "vitest";
import { layoutDuo, layoutSingle } from "../engine/window-layout";
import {
  bubbleBox,
  bubbleDisplayText,
  entranceTransform,
  hitboxStyle,
  MAX_BUBBLE_CHARS,
} from "./overlay-geometry";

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

describe("hitboxStyle and entranceTransform", () => {
  it("gives the hitbox as percentages of the box", () => {
    expect(hitboxStyle({ x: 0.25, y: 0.1, width: 0.5, height: 0.875 })).toEqual({
      left: "25%",
      top: "10%",
      width: "50%",
      height: "87.5%",
    });
  });

  it("shifts by offset × width and tilts by degrees, or nothing without an effect", () => {
    expect(entranceTransform({ offset: -0.5, tilt: 12 }, 128)).toBe(
      "translateX(-64px) rotate(12deg)",
    );
    expect(entranceTransform(null, 128)).toBeUndefined();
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
