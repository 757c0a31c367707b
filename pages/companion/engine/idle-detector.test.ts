import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { fakeClock } from "../testing/behaviour-test-kit";
import { IdleDetector } from "./idle-detector";

function setup() {
  const clock = fakeClock();
  const log = recordingLogger();
  const detector = new IdleDetector(clock, log);
  const messages = () => log.lines.map((l) => l.message);
  return { clock, log, detector, messages };
}

/** A user away from the desk: the cursor polled where it rests for 600 s. */
function goIdle({ clock, detector }: ReturnType<typeof setup>) {
  detector.observeCursor({ x: 100, y: 100 });
  clock.advance(600_000);
  detector.observeCursor({ x: 100, y: 100 });
  detector.update();
}

describe("IdleDetector", () => {
  it("reports idleness once, when a still cursor reaches 600 s", () => {
    const t = setup();
    const reports: boolean[] = [];
    for (const step of [300_000, 299_999, 1, 60_000, 600_000]) {
      t.clock.advance(step);
      t.detector.observeCursor({ x: 100, y: 100 });
      reports.push(t.detector.update());
    }
    expect(reports).toEqual([false, false, true, false, false]);
    expect(t.detector.isIdle).toBe(true);
    expect(t.detector.idleForSeconds).toBe(1260);
    expect(t.messages()).toEqual(["User appears to be away"]);
  });

  it.each([
    [{ x: 103, y: 100 }, true],
    [{ x: 97, y: 100 }, true],
    [{ x: 102, y: 101 }, true],
    [{ x: 102, y: 100 }, false],
    [{ x: 101, y: 99 }, false],
  ])("a cursor moved to %j brings the user back: %s", (to, back) => {
    const t = setup();
    goIdle(t);
    t.detector.observeCursor(to);
    expect(t.detector.update()).toBe(back);
    expect(t.detector.isIdle).toBe(!back);
    if (back) {
      expect(t.detector.idleForSeconds).toBe(0);
      expect(t.messages()).toEqual(["User appears to be away", "User is back"]);
    }
  });

  it("counts a slow drift once it is 3 px from where the cursor last counted as moved", () => {
    const t = setup();
    goIdle(t);
    const reports = [101, 102, 103].map((x) => {
      t.detector.observeCursor({ x, y: 100 });
      return t.detector.update();
    });
    expect(reports).toEqual([false, false, true]);
  });

  it("markActive brings the user back on the next update and restarts the count", () => {
    const t = setup();
    goIdle(t);
    t.clock.advance(5_000);
    t.detector.markActive();
    expect(t.detector.isIdle).toBe(true);
    expect(t.detector.update()).toBe(true);
    expect(t.detector.isIdle).toBe(false);
    t.clock.advance(599_999);
    expect(t.detector.update()).toBe(false);
    expect(t.detector.idleForSeconds).toBeCloseTo(599.999, 9);
  });
});
