import { describe, expect, it } from "vitest";
import { ReminderVisit, type VisitStage } from "./reminder-visit";

const TICK = 1 / 60;
const WORK = { x: 0, y: 0, width: 1920, height: 1040 };
const SIZE = { width: 100, height: 100 };
// Floor ends 0 and 1820, floor y 940, inset spots 18 and 1802.

function run(visit: ReminderVisit, seconds: number): [VisitStage, number][] {
  const changes: [VisitStage, number][] = [];
  const ticks = Math.round(seconds / TICK);
  for (let i = 1; i <= ticks; i++) {
    if (visit.update(TICK).stageChanged) changes.push([visit.stage, i * TICK]);
  }
  return changes;
}

describe("ReminderVisit", () => {
  it("peeks, walks in and stays present until it leaves, then hides", () => {
    const visit = new ReminderVisit();
    expect(visit.stage).toBe("hidden");
    visit.start("right");
    const arriving = run(visit, 100);
    expect(arriving.map(([stage]) => stage)).toEqual(["enter", "present"]);
    expect(arriving[0][1]).toBeCloseTo(1.6, 6);
    expect(arriving[1][1]).toBeCloseTo(2.7, 6);

    visit.leave();
    expect(visit.stage).toBe("exit");
    const leaving = run(visit, 10);
    expect(leaving.map(([stage]) => stage)).toEqual(["hide", "hidden"]);
    expect(leaving[0][1]).toBeCloseTo(0.9, 6);
    expect(leaving[1][1]).toBeCloseTo(1.25, 6);
    expect(visit.side).toBe("right");
  });

  it("passes several stages in one long tick", () => {
    const visit = new ReminderVisit();
    visit.start("left");
    expect(visit.update(3)).toEqual({ stageChanged: true });
    expect(visit.stage).toBe("present");
    visit.leave();
    visit.update(1.25);
    expect(visit.stage).toBe("hidden");
  });

  it.each([
    { stage: "hidden", after: "hidden" },
    { stage: "peek", after: "exit" },
    { stage: "present", after: "exit" },
    // Already leaving: a second leave neither restarts the walk nor pulls it back in.
    { stage: "exit", after: "exit", elapsed: 0.5 },
    { stage: "hide", after: "hide", elapsed: 0.1 },
  ] as const)("leave in $stage gives $after", ({ stage, after, elapsed }) => {
    const visit = new ReminderVisit();
    if (stage !== "hidden") visit.start("left");
    if (stage === "present") visit.update(3);
    if (stage === "exit" || stage === "hide") {
      visit.update(3);
      visit.leave();
      visit.update(stage === "exit" ? 0.5 : 1);
    }
    expect(visit.stage).toBe(stage);
    visit.leave();
    expect(visit.stage).toBe(after);
    if (elapsed !== undefined) expect(visit.stageSeconds).toBeCloseTo(elapsed, 9);
  });

  it("reset hides it at once", () => {
    const visit = new ReminderVisit();
    visit.start("left");
    visit.update(2);
    visit.reset();
    expect([visit.stage, visit.offset]).toEqual(["hidden", 0]);
  });

  it.each([
    // entering: seconds after start; leaving: seconds after leave() from "present"
    { when: "entering", seconds: 0, stage: "peek", offset: -1, tilt: 10, x: 0 },
    { when: "entering", seconds: 0.325, stage: "peek", offset: -0.76, tilt: 10, x: 0 },
    { when: "entering", seconds: 1.2, stage: "peek", offset: -0.52, tilt: 10, x: 0 },
    { when: "entering", seconds: 1.6 + 0.225, stage: "enter", offset: -0.26, tilt: 0 },
    { when: "entering", seconds: 1.6 + 0.275, stage: "enter", tilt: 0, x: 18 * 0.15625 },
    { when: "entering", seconds: 1.6 + 0.55, stage: "enter", offset: 0, tilt: 0, x: 9 },
    { when: "entering", seconds: 5, stage: "present", offset: 0, tilt: 0, x: 18 },
    { when: "leaving", seconds: 0.45, stage: "exit", offset: 0, tilt: 0, x: 9 },
    { when: "leaving", seconds: 0.9 + 0.175, stage: "hide", offset: -0.5, tilt: 0, x: 0 },
  ] as const)("$when + $seconds s: $stage", (c) => {
    for (const side of ["left", "right"] as const) {
      const visit = new ReminderVisit();
      visit.start(side);
      if (c.when === "leaving") {
        visit.update(3);
        visit.leave();
      }
      visit.update(c.seconds);
      expect(visit.stage).toBe(c.stage);
      const mirror = side === "left" ? 1 : -1;
      if (c.offset !== undefined) expect(visit.offset).toBeCloseTo(c.offset * mirror, 9);
      expect(visit.entrance.tilt).toBe(c.tilt * mirror + 0);
      const position = visit.position(WORK, SIZE);
      if (c.x !== undefined) {
        expect(position.x).toBeCloseTo(side === "left" ? c.x : 1820 - c.x, 9);
      }
      expect(position.y).toBe(940);
    }
  });

  it("stands half the floor span inside on a narrow floor", () => {
    const visit = new ReminderVisit();
    visit.start("right");
    visit.update(3);
    expect(visit.position({ x: 40, y: 0, width: 120, height: 300 }, SIZE)).toEqual({
      x: 50,
      y: 200,
    });
  });
});
