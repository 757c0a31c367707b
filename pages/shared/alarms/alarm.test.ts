import { describe, expect, it } from "vitest";
import { normalizeMinuteOfDay } from "./alarm";

describe("normalizeMinuteOfDay", () => {
  it.each([
    [0, 0],
    [570, 570],
    [1439, 1439],
    [1440, 0],
    [1500, 60],
    [-1, 1439],
    [-1441, 1439],
    [89.5, 90],
    [89.49, 89],
    [-0.4, 0],
    [1439.5, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [Number.NEGATIVE_INFINITY, 0],
  ])("%d gives %d", (value, minute) => {
    expect(Object.is(normalizeMinuteOfDay(value), minute)).toBe(true);
  });
});
