import { describe, expect, it } from "vitest";
import { PressTracker } from "./press-tracker";

describe("PressTracker", () => {
  it.each([
    // pointer path after pressing at (100, 100), moved?
    [[], false],
    [[{ x: 104, y: 96 }], false],
    [[{ x: 105, y: 100 }], true],
    [[{ x: 100, y: 95 }], true],
    // Wandering off and coming back is still a drag.
    [
      [
        { x: 120, y: 100 },
        { x: 100, y: 100 },
      ],
      true,
    ],
  ])("after moving through %j reports moved %s", (path, moved) => {
    const press = new PressTracker();
    press.press({ x: 100, y: 100 });
    for (const point of path) press.move(point);
    expect(press.release()).toBe(moved);
  });

  it("reports nothing for a release without a press, and starts each press afresh", () => {
    const press = new PressTracker();
    press.move({ x: 500, y: 500 });
    expect(press.release()).toBeNull();
    press.press({ x: 0, y: 0 });
    press.move({ x: 50, y: 0 });
    press.release();
    press.press({ x: 50, y: 0 });
    expect(press.release()).toBe(false);
  });
});
