import { describe, expect, it } from "vitest";
import { ClockWatch } from "./clock-watch";

const HOUR = 3_600_000;

describe("ClockWatch", () => {
  it.each([
    ["kept pace over 30 s", 30_000, 30_000, 0],
    ["1.5 s of slack", 31_500, 30_000, 0],
    ["set 2 h ahead", 2 * HOUR + 30_000, 30_000, 2 * HOUR],
    ["set 2 h back", -2 * HOUR + 30_000, 30_000, -2 * HOUR],
    ["a suspend of 8 h (the monotonic clock stood still)", 8 * HOUR, 0, 8 * HOUR],
  ])("%s", (_, wallStep, steadyStep, jump) => {
    let wall = Date.UTC(2025, 0, 6, 8, 0);
    let steady = 5_000;
    const watch = new ClockWatch(
      () => wall,
      () => steady,
      () => -60,
    );
    wall += wallStep;
    steady += steadyStep;
    expect(watch.read()).toEqual({ now: wall, jumpMs: jump, offsetChanged: false });
    // Each reading is against the one before: a jump is reported once.
    wall += 1_000;
    steady += 1_000;
    expect(watch.read().jumpMs).toBe(0);
  });

  it("reports a change of the local offset once", () => {
    let offset = -60;
    let wall = 0;
    const watch = new ClockWatch(
      () => (wall += 1000),
      () => wall,
      () => offset,
    );
    expect(watch.read().offsetChanged).toBe(false);
    offset = -540;
    expect(watch.read().offsetChanged).toBe(true);
    expect(watch.read().offsetChanged).toBe(false);
  });
});
