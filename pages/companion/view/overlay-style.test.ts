import { describe, expect, it } from "vitest";
import { entranceTransform, hitboxStyle } from "./overlay-style";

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
