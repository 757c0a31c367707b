import { describe, expect, it } from "vitest";
import { Priority } from "./animation-player";
import {
  describeStage,
  makeEngine,
  makeStage,
  TICK,
  type Stage,
} from "../testing/behaviour-test-kit";
import type { EffectiveIntensity, Intensity } from "./intensity";

const poseStarts = (stage: Stage) =>
  stage
    .logLines()
    .map((line) => /^Starting autonomous pose "(\w+)"/.exec(line)?.[1])
    .filter((id) => id !== undefined);

describe("decisions under a fixed intensity", () => {
  it.each<[EffectiveIntensity, number, string | null]>([
    ["normal", 0.45, "sit"],
    ["normal", 0.46, null],
    ["low", 0.15, "sit"],
    ["low", 0.16, null],
    ["active", 0.65, "sit"],
    ["active", 0.66, null],
  ])("%s: a draw of %d when the pause ends starts %s", (intensity, draw, expected) => {
    const stage = makeStage({ poses: ["sit"] });
    stage.random.queue(0, 0); // wanderer and engine pauses: 2 s
    const engine = makeEngine(stage, intensity);
    stage.run(engine, 2 - TICK);
    expect(engine.activePoseId).toBeNull();
    stage.random.queue(draw, 0, 0);
    stage.tick(engine);
    expect(engine.activePoseId, describeStage(stage, engine)).toBe(expected);
  });

  it.each<[Intensity, number]>([
    // Each decision gives the wanderer one 1/16 s tick of its 2 s pause: 32 decisions 2 s apart.
    ["normal", 64],
    // Under adaptive it runs on every tick.
    ["adaptive", 2],
  ])("%s: with no pose to play the first walk starts after %d s", (intensity, seconds) => {
    const stage = makeStage({ poses: [], random: 0 });
    const engine = makeEngine(stage, intensity);
    stage.run(engine, seconds - TICK);
    expect(engine.state, describeStage(stage, engine)).toBe("idle");
    stage.tick(engine);
    expect(engine.state).toBe("walking");
    expect(stage.logLines()).toContain("IDLE -> WALKING (target x=1000)");
  });
});

describe("choosing a pose", () => {
  it.each([
    [["sit"], ["sit", "sit", "sit"]],
    [
      ["sit", "wink"],
      ["sit", "wink", "sit"],
    ],
  ])("with %j eligible, draws that always favour the first give %j", (poses, expected) => {
    const stage = makeStage({ poses, random: 0.01 });
    const engine = makeEngine(stage);
    stage.run(engine, 20, () => poseStarts(stage).length === 3);
    expect(poseStarts(stage)).toEqual(expected);
  });

  it.each([
    // Weights 10, 8, 7 of 25: a pose is taken while its weight covers what is left of r.
    [0.39, "sit"],
    [0.4, "sit"],
    [0.41, "stretch"],
    [0.72, "stretch"],
    [0.73, "yawn"],
    [0.999, "yawn"],
  ])("a weighted draw of %d picks %s", (draw, expected) => {
    const stage = makeStage({ poses: ["sit", "stretch", "yawn"] });
    stage.random.queue(0, 0);
    const engine = makeEngine(stage);
    stage.run(engine, 2 - TICK);
    stage.random.queue(0, draw, 0);
    stage.tick(engine);
    expect(engine.activePoseId).toBe(expected);
  });

  it.each<
    [string, string, (stage: Stage) => Stage, (e: ReturnType<typeof makeEngine>) => void, string[]]
  >([
    ["an id outside the catalogue", "dance", (s) => s, () => {}, ["sit", "wink"]],
    [
      "a pose missing from the available names",
      "sit",
      (s) => s,
      (e) => e.setAvailableSlots(["idle", "walk", "wink"]),
      ["wink"],
    ],
    [
      "a pose the player lacks",
      "sit",
      () => makeStage({ poses: ["wink"] }),
      (e) => e.setAvailableSlots(["idle", "walk", "wink", "sit"]),
      ["wink"],
    ],
    ["a snoozed pose", "sit", (s) => s, (e) => e.snoozePose("sit"), ["wink"]],
  ])("refuses %s, to the draw and to triggerPose", (_, id, restage, arrange, eligible) => {
    const stage = restage(makeStage({ poses: ["sit", "wink"] }));
    const engine = makeEngine(stage);
    arrange(engine);
    expect(engine.eligiblePoses().map((p) => p.id)).toEqual(eligible);
    expect(engine.triggerPose(id)).toBe(false);
    expect(engine.state).toBe("idle");
    expect(stage.player.currentName).toBe("idle");
  });
});

describe("intensity", () => {
  it.each<[EffectiveIntensity, number, number, EffectiveIntensity, number, number]>([
    // from, pause draw, seconds run, to, next draw, pause expected after the switch
    ["normal", 0.6, 0, "low", 0, 5],
    ["active", 0.999, 0, "normal", 0, 4.197],
    ["low", 0.5, 0.25, "active", 0, 1.2],
    ["low", 0.5, 0.25, "active", 0.999, 4.197],
    ["normal", 0.6, 0, "active", 0.5, 2.7],
  ])(
    "%s with a pause of draw %d, %d s later → %s (draw %d) leaves a pause of %d s",
    (from, pauseDraw, ran, to, next, expected) => {
      const stage = makeStage({ poses: ["sit"], random: 0 });
      const engine = makeEngine(stage, from);
      stage.random.queue(pauseDraw);
      engine.interrupt();
      stage.run(engine, ran);
      stage.random.queue(next);
      engine.setIntensity(to);
      expect(engine.pauseRemaining).toBeCloseTo(expected, 9);
      expect(stage.logLines()).toContain(`Activity intensity set to ${to}`);
      // The decision comes on the first tick at or past the pause.
      const tookSeconds = stage.run(engine, 40, () => engine.activePoseId !== null);
      expect(tookSeconds).toBeGreaterThanOrEqual(expected);
      expect(tookSeconds).toBeLessThan(expected + TICK);
    },
  );

  it("adaptive starts at normal and switches to one of the other two every 120 .. 240 s", () => {
    const stage = makeStage({ poses: [] });
    const engine = makeEngine(stage);
    stage.random.queue(0, 0.99); // first switch in 120 s; first opportunity in 238.8 s
    engine.setIntensity("adaptive");
    expect(stage.logLines()).toContain("Activity intensity set to adaptive (starting at normal)");
    expect(engine.effectiveIntensity).toBe("normal");
    const steps: [draw: number, next: number, expected: EffectiveIntensity][] = [
      [0.3, 0.5, "low"], // from normal: low or active
      [0.7, 0, "active"], // from low: normal or active
      [0.2, 1 - 1e-9, "low"], // from active: low or normal
      [0.4, 0, "normal"], // from low again
    ];
    let wait = 120_000;
    let previous: EffectiveIntensity = "normal";
    for (const [draw, next, expected] of steps) {
      stage.clock.advance(wait - 1);
      engine.update(TICK);
      expect(engine.effectiveIntensity).toBe(previous);
      stage.clock.advance(1);
      stage.random.queue(draw, next);
      engine.update(TICK);
      expect(engine.effectiveIntensity).toBe(expected);
      expect(stage.logLines().at(-1)).toBe(`Adaptive intensity switched to ${expected}`);
      wait = 120_000 + next * 120_000;
      previous = expected;
    }
    expect(engine.intensity).toBe("adaptive");
  });

  it("adaptive offers poses only at its opportunities, 120 .. 240 s apart", () => {
    // A 100 px floor keeps the wanderer from walking, so only opportunities act.
    const stage = makeStage({ span: 100, poses: ["sit"] });
    stage.random.queue(0, 0);
    const engine = makeEngine(stage);
    stage.random.queue(0.99, 0); // switch in 238.8 s, first opportunity in 120 s
    engine.setIntensity("adaptive");

    stage.run(engine, 120 - TICK);
    expect(engine.activePoseId).toBeNull();
    stage.random.queue(0, 0.1, 0, 0); // next opportunity 120 s on; chance passes; sit; duration
    stage.tick(engine);
    expect(engine.activePoseId).toBe("sit");
    expect(stage.random.pending).toBe(0);

    stage.random.queue(0, 0); // the finish draws a pause and the next opportunity, 120 s on
    stage.run(engine, 5, () => engine.activePoseId === null);
    stage.run(engine, 120 - TICK);
    expect(engine.activePoseId).toBeNull();
    stage.random.queue(0, 0.9); // next opportunity 120 s on; the chance fails
    stage.tick(engine);
    expect(engine.activePoseId).toBeNull();

    stage.run(engine, 120 - TICK);
    stage.random.queue(0, 0.1, 0, 0);
    stage.tick(engine);
    expect(engine.activePoseId).toBe("sit");
  });
});

describe("snoozing", () => {
  it.each([
    [undefined, 3_600_000],
    [60_000, 60_000],
  ])("snoozePose(sit, %s) keeps it out for %d ms", (ms, expected) => {
    const stage = makeStage({ poses: ["sit", "wink"] });
    const engine = makeEngine(stage);
    engine.snoozePose("sit", ms);
    expect(stage.logLines()).toContain(`Snoozed pose "sit" for ${expected}ms`);
    stage.clock.advance(expected - 1);
    expect(engine.isSnoozed("sit")).toBe(true);
    expect(engine.triggerPose("sit")).toBe(false);
    stage.clock.advance(1);
    expect(engine.isSnoozed("sit")).toBe(false);
    expect(engine.eligiblePoses().map((p) => p.id)).toEqual(["sit", "wink"]);
    expect(engine.triggerPose("sit")).toBe(true);
  });
});

describe("triggerPose and interrupt", () => {
  it("triggerPose stops a walk in progress and poses where the character stands", () => {
    const stage = makeStage({ poses: ["sit"], random: 0 });
    const engine = makeEngine(stage, "adaptive");
    stage.run(engine, 3);
    expect(engine.state).toBe("walking");
    const x = stage.movement.getSnapshot().position.x;
    expect(engine.triggerPose("sit")).toBe(true);
    expect(stage.logLines()).toContain("WALKING -> IDLE (cancelled)");
    expect(engine.state).toBe("posing");
    expect(stage.movement.getSnapshot()).toMatchObject({ mode: "idle", position: { x } });
    expect(stage.player.currentName).toBe("sit");
  });

  it.each([
    ["interrupt()", (e: ReturnType<typeof makeEngine>) => e.interrupt(), "idle"],
    ["triggerPose(sit)", (e: ReturnType<typeof makeEngine>) => e.triggerPose("sit"), "sit"],
  ])("%s in mid-flight puts the character back on the floor where it is", (_, act, clip) => {
    const stage = makeStage({ startX: 500, poses: ["fly", "sit"] });
    const engine = makeEngine(stage);
    stage.random.queue(0.9, 0.5); // fly 150 px to the right
    engine.triggerPose("fly");
    stage.run(engine, 2);
    const { x, y } = stage.movement.getSnapshot().position;
    expect(y).toBeLessThan(stage.boundaries.groundY);
    act(engine);
    expect(stage.movement.getSnapshot()).toMatchObject({
      mode: "idle",
      position: { x, y: stage.boundaries.groundY },
    });
    expect(stage.player.currentName).toBe(clip);
    expect(engine.activePoseId).toBe(clip === "idle" ? null : clip);
  });

  it("interrupt during an approach stops the walk and waits a fresh pause", () => {
    const stage = makeStage({ startX: 300, poses: ["climb"] });
    const engine = makeEngine(stage);
    engine.triggerPose("climb");
    stage.run(engine, 1);
    expect(engine.isActivePoseApproaching).toBe(true);
    stage.random.queue(0.2); // pause 2 + 0.2 × 5
    engine.interrupt();
    expect(engine.state).toBe("idle");
    expect(engine.pauseRemaining).toBeCloseTo(3, 9);
    expect(stage.movement.getSnapshot()).toMatchObject({ mode: "idle", position: { x: 200 } });
    expect(stage.player.currentName).toBe("idle");
  });

  it("decides nothing while the character is held, and its pause waits too", () => {
    const stage = makeStage({ poses: ["sit"], random: 0 });
    const engine = makeEngine(stage);
    stage.movement.hold();
    stage.run(engine, 10);
    expect(engine.state).toBe("idle");
    expect(engine.pauseRemaining).toBe(2);
    stage.movement.release();
    expect(stage.run(engine, 3, () => engine.activePoseId === "sit")).toBe(2);
  });

  it("a pose whose animation someone else replaced ends without taking the stage back", () => {
    const stage = makeStage({ poses: ["coffee"] });
    const engine = makeEngine(stage);
    engine.triggerPose("coffee");
    stage.run(engine, 1);
    stage.player.play("walk", { priority: Priority.REACTION, force: true });
    stage.tick(engine);
    expect(engine.activePoseId).toBeNull();
    expect(stage.player.currentName).toBe("walk");
    expect(stage.logLines()).toContain(
      'Autonomous pose "coffee" ended: its animation was replaced',
    );
  });
});
