import { describe, expect, it } from "vitest";
import { describeStage, makeStage, TICK, type Stage } from "../testing/behaviour-test-kit";
import { Wanderer } from "./wanderer";

function makeWanderer(stage: Stage): Wanderer {
  return new Wanderer({
    movement: stage.movement,
    floor: stage.boundaries,
    player: stage.player,
    random: stage.random,
    log: stage.log,
  });
}

const walkStarts = (stage: Stage) =>
  stage.logLines().filter((line) => line.startsWith("IDLE -> WALKING"));

describe("Wanderer", () => {
  it.each([
    [119, false],
    [120, true],
  ])("on a walkable span of %d px walks within a minute: %s", (span, walks) => {
    // Random 0 draws the shortest pause and targets at the character's own spot.
    const stage = makeStage({ span, random: 0 });
    const wanderer = makeWanderer(stage);
    stage.run(wanderer, 60);
    expect(walkStarts(stage).length > 0, describeStage(stage)).toBe(walks);
    if (!walks)
      expect(stage.movement.getSnapshot()).toMatchObject({ mode: "idle", position: { x: 0 } });
  });

  it("waits out its pause before it walks", () => {
    const stage = makeStage();
    stage.random.queue(0.2); // pause 2 + 0.2 × 5 = 3 s
    const wanderer = makeWanderer(stage);
    stage.random.queue(0.8); // first draw: x = 800, far enough
    stage.run(wanderer, 3 - TICK);
    expect(wanderer.isWalking).toBe(false);
    stage.tick(wanderer);
    expect(wanderer.isWalking).toBe(true);
    expect(stage.logLines()).toContain("IDLE -> WALKING (target x=800)");
    expect(stage.player.currentName).toBe("walk");
  });

  it.each([
    ["left end, every draw near it", 0, 0.05, 1000],
    ["right of the middle, every draw near it", 600, 0.6, 0],
    ["left end, a draw of 123.4 px", 0, 0.1234, 123],
  ])("from the %s walks to x=%d", (_, startX, r, target) => {
    const stage = makeStage({ startX, random: r });
    const wanderer = makeWanderer(stage);
    stage.run(wanderer, 7, () => wanderer.isWalking);
    expect(stage.logLines()).toContain(`IDLE -> WALKING (target x=${target})`);
    stage.run(wanderer, 11, () => !wanderer.isWalking);
    expect(stage.movement.getSnapshot(), describeStage(stage)).toMatchObject({
      position: { x: target },
      mode: "idle",
    });
    expect(stage.logLines()).toContain("WALKING -> IDLE (arrived)");
    expect(stage.player.getState().clip).toBe("idle");
  });

  it("keeps drawing until a target is at least 120 px away", () => {
    const stage = makeStage({ startX: 500 });
    stage.random.queue(0, 0.52, 0.41, 0.7); // pause 2 s; 520 and 410 are too close; 700 is not
    const wanderer = makeWanderer(stage);
    stage.run(wanderer, 2);
    expect(walkStarts(stage)).toEqual(["IDLE -> WALKING (target x=700)"]);
  });

  it("interrupt cancels the walk, leaves the animation to the caller and waits a new pause", () => {
    const stage = makeStage({ random: 0.9 });
    const wanderer = makeWanderer(stage);
    stage.run(wanderer, 7, () => wanderer.isWalking);
    stage.run(wanderer, 1);
    const x = stage.movement.getSnapshot().position.x;
    stage.random.queue(0); // the next pause: 2 s
    wanderer.interrupt();
    expect(wanderer.isWalking).toBe(false);
    expect(stage.logLines()).toContain("WALKING -> IDLE (cancelled)");
    expect(stage.movement.getSnapshot()).toMatchObject({ mode: "idle", position: { x } });
    expect(stage.player.currentName).toBe("walk");
    stage.run(wanderer, 2 - TICK);
    expect(walkStarts(stage)).toHaveLength(1);
    stage.tick(wanderer);
    expect(walkStarts(stage)).toHaveLength(2);
  });
});
