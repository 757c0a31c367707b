// How each motion kind plays out, tick by tick, on the real player and movement.
import { describe, expect, it } from "vitest";
import {
  describeStage,
  makeEngine,
  makeStage,
  TICK,
  type Stage,
} from "../testing/behaviour-test-kit";
import type { BehaviourEngine } from "./behaviour-engine";

interface Sample {
  t: number;
  clip: string;
  frame: number;
  state: string;
  x: number;
  y: number;
}

/** Ticks until the engine is idle again, recording what was shown after each tick. */
function record(stage: Stage, engine: BehaviourEngine, maxSeconds = 15): Sample[] {
  const samples: Sample[] = [];
  let t = 0;
  while (engine.state !== "idle" && t < maxSeconds) {
    stage.tick(engine);
    t += TICK;
    const { clip, frameIndex } = stage.player.getState();
    samples.push({ t, clip, frame: frameIndex, state: engine.state, ...stage.placed.at(-1)! });
  }
  stage.tick(engine); // the tick after the end, to see what it settled on
  return samples;
}

const at = (samples: Sample[], t: number) => samples.find((s) => Math.abs(s.t - t) < TICK / 2)!;
/** Seconds from the first sample in `state` to the first one after it. */
function span(samples: Sample[], state: string): number {
  const from = samples.findIndex((s) => s.state === state);
  const to = samples.findIndex((s, i) => i > from && s.state !== state);
  return samples[to].t - samples[from].t;
}

describe("stationary poses", () => {
  it.each([0, 0.999])(
    "sit ends when its sequence ends, 3.5 s, whatever its drawn duration (draw %d)",
    (draw) => {
      const stage = makeStage({ poses: ["sit"] });
      const engine = makeEngine(stage);
      stage.random.queue(draw);
      expect(engine.triggerPose("sit")).toBe(true);
      stage.run(engine, 3.5 - TICK);
      expect(stage.player.getState(), describeStage(stage, engine)).toMatchObject({
        clip: "sit",
        frameIndex: 3,
      });
      stage.tick(engine);
      expect(engine.activePoseId).toBeNull();
      expect(stage.player.getState()).toMatchObject({ clip: "idle", finished: false });
      expect(stage.logLines()).toContain(
        `Starting autonomous pose "sit" (stationary, duration=${(3 + draw * 2).toFixed(1)}s)`,
      );
    },
  );

  it("coffee repeats its whole sequence until its duration, then holds frame 3 for 0.7 s", () => {
    const stage = makeStage({ poses: ["coffee"] });
    const engine = makeEngine(stage);
    stage.random.queue(0.75); // duration 4.5 s
    engine.triggerPose("coffee");
    const samples = record(stage, engine);
    // One pass is 1.1 + 0.8 + 0.65 + 1.2 = 3.75 s; it starts over at frame 0, not 1.
    expect([0.5, 1.5, 2.0, 3.0, 3.8, 4.4375].map((t) => at(samples, t).frame)).toEqual([
      0, 1, 2, 3, 0, 0,
    ]);
    expect(at(samples, 4.4375).state).toBe("posing");
    expect(at(samples, 4.5)).toMatchObject({ state: "exiting", clip: "coffee", frame: 3 });
    expect(samples.filter((s) => s.state === "exiting").every((s) => s.frame === 3)).toBe(true);
    // The exit starts inside a tick whose time the player also counts, hence one tick's slack.
    expect(Math.abs(span(samples, "exiting") - 0.7)).toBeLessThanOrEqual(TICK);
    expect(stage.player.getState().clip).toBe("idle");
  });

  it("a pose whose sequence the player refuses plays plainly and ends at its duration", () => {
    // Two frames cannot carry a four-frame sequence, nor its exit frame 3.
    const stage = makeStage({ poses: ["coffee"], frameCounts: { coffee: 2 } });
    const engine = makeEngine(stage);
    stage.random.queue(0); // duration 3 s
    engine.triggerPose("coffee");
    expect(stage.player.currentName).toBe("coffee");
    stage.run(engine, 3 - TICK);
    expect(engine.activePoseId).toBe("coffee");
    stage.tick(engine);
    expect(engine.activePoseId).toBeNull();
    expect(stage.player.currentName).toBe("idle");
  });
});

describe("moving poses", () => {
  it.each([
    // startX, direction draw, distance draw, target, seconds at 200 px/s
    [950, 0.9, 0.5, 1000, 0.25], // 170 px asked, 50 px left before the right end
    [500, 0.1, 0.5, 330, 0.85],
    [0, 0.1, 0, 0, 0], // already at the left end
  ])(
    "a dash from x=%d (draws %d, %d) runs to x=%d in %d s",
    (startX, direction, distance, target, seconds) => {
      const stage = makeStage({ startX, poses: ["panic"], runSpeed: 200 });
      const engine = makeEngine(stage);
      stage.random.queue(direction, distance);
      engine.triggerPose("panic");
      expect(engine.activeMotionKind).toBe("roam-dash");
      expect(stage.movement.getSnapshot().direction).toBe(direction < 0.5 ? "left" : "right");
      const samples = record(stage, engine);
      // It ends on the first tick at or past its duration.
      const ended = samples.find((s) => s.state === "idle")!;
      expect(ended.t).toBeCloseTo(Math.max(TICK, Math.ceil(seconds / TICK) * TICK), 9);
      const middle = samples.find((s) => s.t >= seconds / 2)!;
      if (seconds > 0)
        expect(middle.x).toBe(
          Math.round(startX + (target - startX) * Math.min(1, middle.t / seconds)),
        );
      expect(stage.movement.getSnapshot()).toMatchObject({
        mode: "idle",
        position: { x: target, y: stage.boundaries.groundY },
      });
      expect(stage.player.currentName).toBe("idle");
    },
  );

  it.each([
    // work area height → floor to top = height − 128
    [200, 60], // 72 × 0.5 = 36, raised to 60
    [400, 136],
    [1080, 180], // 952 × 0.5 = 476, capped at 180
  ])("a fly arc on a work area %d px tall peaks %d px above the floor", (height, peak) => {
    const stage = makeStage({ height, startX: 500, poses: ["fly"] });
    const engine = makeEngine(stage);
    stage.random.queue(0.9, 0.5); // right, 150 px
    engine.triggerPose("fly");
    const samples = record(stage, engine);
    const flight = samples.filter((s) => s.state === "posing");
    const ground = stage.boundaries.groundY;
    expect(ground - Math.min(...flight.map((s) => s.y))).toBe(peak);
    expect(at(samples, 2)).toMatchObject({ x: 575, y: ground - peak });
    expect(at(samples, 4)).toMatchObject({ state: "exiting", frame: 3, x: 650, y: ground });
    expect(Math.abs(span(samples, "exiting") - 0.7)).toBeLessThanOrEqual(TICK);
    expect(stage.movement.getSnapshot()).toMatchObject({
      mode: "idle",
      direction: "right",
      position: { x: 650, y: ground },
    });
  });

  it("climb in the left half walks to the left end, rises and sinks over 4 s, then shows frame 3 for 0.7 s", () => {
    const stage = makeStage({ startX: 300, poses: ["climb"], walkSpeed: 100 });
    const engine = makeEngine(stage);
    engine.triggerPose("climb");
    expect(engine.isActivePoseApproaching).toBe(true);
    expect(stage.movement.getSnapshot().direction).toBe("left");
    expect(stage.player.currentName).toBe("walk");
    expect(engine.edgeEffect).toBeNull();

    const samples = record(stage, engine);
    const approach = samples.filter((s) => s.state === "approaching");
    expect(approach.every((s) => s.clip === "walk")).toBe(true);
    // 300 px at 100 px/s; the pose plays from the tick it arrives on.
    const arrived = samples.find((s) => s.state === "posing")!.t;
    expect(arrived).toBe(3);

    // Height 600 − 128 = 472; × 0.6 = 283, capped at 220.
    const ground = stage.boundaries.groundY;
    const heights = [1, 2, 3, 4].map((s) => ground - at(samples, arrived + s).y);
    expect(heights).toEqual([
      Math.round(Math.sin(Math.PI / 4) * 220),
      220,
      Math.round(Math.sin(Math.PI / 4) * 220),
      0,
    ]);
    // Placements are taken before movement runs, so the arrival tick's one is still on the way.
    const climbing = samples.filter((s) => s.state === "posing" && s.t > arrived);
    expect(climbing.every((s) => s.x === 0 && s.clip === "climb")).toBe(true);
    expect(at(samples, arrived + 4)).toMatchObject({ state: "exiting", clip: "climb", frame: 3 });
    expect(Math.abs(span(samples, "exiting") - 0.7)).toBeLessThanOrEqual(TICK);
    expect(stage.movement.getSnapshot()).toMatchObject({
      mode: "idle",
      direction: "left",
      position: { x: 0, y: ground },
    });
    expect(engine.edgeEffect).toBeNull();
  });

  it.each([
    ["climb", 300, 0, -0.12],
    ["climb", 700, 1000, 0.12],
    ["peek", 499, 0, -0.12],
    ["peek", 500, 1000, 0.12],
  ])(
    "%s from x=%d holds on at x=%d with the picture shifted by %d",
    (pose, startX, edgeX, offset) => {
      const stage = makeStage({ startX, poses: [pose] });
      const engine = makeEngine(stage);
      engine.triggerPose(pose);
      stage.run(engine, 10, () => !engine.isActivePoseApproaching);
      expect(stage.movement.getSnapshot().position.x).toBe(edgeX);
      expect(engine.edgeEffect).toEqual({ offset, tilt: 0 });
      expect(stage.player.currentName).toBe(pose);
    },
  );

  it("peek at its edge already needs no approach and ends with its sequence after 2.2 s", () => {
    const stage = makeStage({ startX: 1000, poses: ["peek"] });
    const engine = makeEngine(stage);
    engine.triggerPose("peek");
    expect(engine.isActivePoseApproaching).toBe(false);
    expect(engine.edgeEffect).toEqual({ offset: 0.12, tilt: 0 });
    const samples = record(stage, engine);
    expect(samples.find((s) => s.state === "idle")!.t).toBeCloseTo(2.25, 9); // first tick past 2.2 s
  });

  it("an approach whose walk is taken over drops the pose where the character stands", () => {
    const stage = makeStage({ startX: 300, poses: ["climb"] });
    const engine = makeEngine(stage);
    engine.triggerPose("climb");
    stage.run(engine, 1);
    stage.random.queue(0); // the fresh pause: 2 s
    // A work area change moves the character and cancels its walk.
    stage.movement.setPosition({ x: 250, y: stage.boundaries.groundY });
    expect(engine.activePoseId).toBeNull();
    expect(engine.pauseRemaining).toBe(2);
    expect(stage.player.currentName).toBe("idle");
    expect(stage.movement.getSnapshot().position.x).toBe(250);
  });
});
