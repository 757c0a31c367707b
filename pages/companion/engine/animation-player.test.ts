import { describe, expect, it, vi } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { AnimationPlayer, Priority, type Clip, type Sequence } from "./animation-player";

function clip(name: string, frameCount: number, fps: number, loop: boolean): Clip {
  const frames = Array.from({ length: frameCount }, (_, i) => `${name}/${i}.png`);
  return { name, fps, loop, frames };
}

function clipMap(...clips: Clip[]): Map<string, Clip> {
  return new Map(clips.map((c) => [c.name, c]));
}

const standard = () =>
  clipMap(
    clip("idle", 8, 6, true),
    clip("walk", 8, 8, true),
    clip("jump", 1, 2, false),
    clip("wave", 4, 4, false),
    clip("sit", 4, 4, false),
    clip("sleep", 1, 1, true),
  );

function setup(clips = standard()) {
  const log = recordingLogger();
  const player = new AnimationPlayer(clips, log);
  const published = vi.fn();
  player.subscribe(published);
  return { player, log, published };
}

/** Steps in equal ticks and returns the frame shown after each. */
function stepFrames(player: AnimationPlayer, tick: number, count: number): number[] {
  const shown: number[] = [];
  for (let i = 0; i < count; i++) {
    player.update(tick);
    shown.push(player.getState().frameIndex);
  }
  return shown;
}

/** Current state, printed in failure messages. */
const describeState = (player: AnimationPlayer) =>
  JSON.stringify({ ...player.getState(), priority: player.currentPriority });

describe("construction", () => {
  it.each<[string, Clip[], string]>([
    ["idle when present", [clip("walk", 2, 8, true), clip("idle", 2, 6, true)], "idle"],
    ["the first clip without idle", [clip("walk", 2, 8, true), clip("wave", 2, 6, true)], "walk"],
  ])("starts on %s", (_, clips, expected) => {
    const player = new AnimationPlayer(clipMap(...clips), recordingLogger());
    expect(player.getState()).toEqual({
      clip: expected,
      frameIndex: 0,
      frameUrl: `${expected}/0.png`,
      finished: false,
    });
    expect(player.getAvailableNames()).toEqual(clips.map((c) => c.name));
  });

  it("refuses an empty clip map", () => {
    expect(() => new AnimationPlayer(new Map(), recordingLogger())).toThrow(
      "AnimationPlayer requires at least one animation",
    );
  });
});

describe("one-shot clips", () => {
  it.each([
    [1, 0.5],
    [4, 0.125],
  ])("a one-frame clip at 2 fps and speed %d finishes after %d s", (speed, seconds) => {
    const { player } = setup();
    const onFinish = vi.fn();
    player.setSpeed(speed);
    player.play("jump", { priority: Priority.REACTION, onFinish });
    // Thirty ticks whose float sum falls a hair short of the frame time.
    const tick = seconds / 30;
    for (let i = 0; i < 29; i++) player.update(tick);
    expect(player.isFinished, describeState(player)).toBe(false);
    player.update(tick);
    expect(player.isFinished, describeState(player)).toBe(true);
    player.update(1);
    expect(onFinish).toHaveBeenCalledTimes(1);
    expect(player.currentPriority).toBe(Priority.AMBIENT);
    expect(player.getState()).toMatchObject({ clip: "jump", frameIndex: 0, finished: true });
  });

  it("stops on the last frame when a tick overshoots the end", () => {
    const { player } = setup();
    player.play("wave");
    player.update(10);
    expect(player.getState()).toMatchObject({ frameIndex: 3, finished: true });
  });
});

describe("priority", () => {
  it("holds a reaction against normal requests until it finishes", () => {
    const { player, log } = setup();
    player.play("wave", { priority: Priority.REACTION });
    expect(player.play("walk", { priority: Priority.NORMAL })).toBe(false);
    expect(player.currentName).toBe("wave");
    expect(log.messages("debug")).toContain('Ignored "walk" (priority 10) under "wave" (20)');

    expect(player.play("walk", { force: true })).toBe(true);
    expect(player.currentName).toBe("walk");

    player.play("wave", { priority: Priority.REACTION });
    player.update(1);
    expect(player.isFinished).toBe(true);
    expect(player.play("walk")).toBe(true);
  });

  it("admits an equal priority", () => {
    const { player } = setup();
    player.play("wave", { priority: Priority.REACTION });
    expect(player.play("sit", { priority: Priority.REACTION })).toBe(true);
  });

  it("replaying the current clip keeps its frame and callback but raises its priority", () => {
    const { player } = setup();
    const first = vi.fn();
    const second = vi.fn();
    player.play("wave", { priority: Priority.NORMAL, onFinish: first });
    player.update(0.5);
    expect(player.play("wave", { priority: Priority.CRITICAL, onFinish: second })).toBe(true);
    expect(player.getState().frameIndex).toBe(2);
    expect(player.currentPriority).toBe(Priority.CRITICAL);
    // A forced lower request never lowers it.
    expect(player.play("wave", { priority: Priority.AMBIENT, force: true })).toBe(true);
    expect(player.currentPriority).toBe(Priority.CRITICAL);
    player.update(1);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
  });

  it("restart starts over and drops the pending callback", () => {
    const { player } = setup();
    const first = vi.fn();
    player.play("wave", { onFinish: first });
    player.update(0.5);
    expect(player.play("wave", { restart: true })).toBe(true);
    expect(player.getState().frameIndex).toBe(0);
    player.update(1);
    expect(player.isFinished).toBe(true);
    expect(first).not.toHaveBeenCalled();
  });
});

describe("missing clips", () => {
  it("falls back to idle with the same options", () => {
    const { player, log } = setup();
    player.play("wave", { priority: Priority.REACTION });
    expect(player.play("dance", { priority: Priority.CRITICAL })).toBe(true);
    expect(player.currentName).toBe("idle");
    expect(player.currentPriority).toBe(Priority.CRITICAL);
    expect(log.messages("warn")).toEqual([
      'Animation "dance" not available; falling back to "idle"',
    ]);
  });

  it.each(["dance", "idle"])("gives false for %s when there is no idle", (name) => {
    const { player, log } = setup(clipMap(clip("walk", 2, 8, true)));
    expect(player.play(name)).toBe(false);
    expect(log.messages("warn")).toHaveLength(1);
  });
});

describe("update", () => {
  it("skips several frames in one tick and wraps a looping clip (7 + 3 = 10 mod 8)", () => {
    const { player } = setup();
    player.update(7 / 6);
    expect(player.getState().frameIndex).toBe(7);
    player.update(0.5);
    expect(player.getState()).toMatchObject({
      frameIndex: 2,
      frameUrl: "idle/2.png",
      finished: false,
    });
  });

  it("publishes only when the shown frame changes", () => {
    const { player, published } = setup();
    player.update(0.1);
    expect(published).not.toHaveBeenCalled();
    const before = player.getState();
    player.update(0.1);
    expect(published).toHaveBeenCalledTimes(1);
    expect(player.getState()).not.toBe(before);

    // A looping still costs nothing at all.
    player.play("sleep", { force: true });
    published.mockClear();
    player.update(5);
    expect(published).not.toHaveBeenCalled();
  });

  it("stops calling a listener once it unsubscribes, even from inside a call", () => {
    const { player } = setup();
    const calls: string[] = [];
    const unsubscribe = player.subscribe(() => {
      calls.push("self");
      unsubscribe();
    });
    player.subscribe(() => calls.push("other"));
    player.update(1 / 6);
    player.update(1 / 6);
    expect(calls).toEqual(["self", "other", "other"]);
  });
});

describe("sequences", () => {
  it("repeats from loopFrom and never finishes", () => {
    const { player } = setup(clipMap(clip("idle", 1, 1, true), clip("laugh", 4, 10, true)));
    expect(player.playSequence("laugh", { frames: [0, 1, 2, 3], loopFrom: 1 })).toBe(true);
    expect(stepFrames(player, 0.1, 9)).toEqual([1, 2, 3, 1, 2, 3, 1, 2, 3]);
    expect(player.isFinished).toBe(false);
  });

  it("plays once with its own durations, then finishes on the last frame", () => {
    const { player } = setup();
    const onFinish = vi.fn();
    const sequence: Sequence = {
      frames: [3, 1, 1, 2],
      loopFrom: null,
      frameDurations: [0.1, 0.2, 0.3, 0.4],
    };
    player.playSequence("sit", sequence, { priority: Priority.REACTION, onFinish });
    expect(player.getState().frameIndex).toBe(3);
    const shown = stepFrames(player, 0.05, 20);
    expect(shown).toEqual([3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2]);
    expect(player.isFinished).toBe(true);
    expect(onFinish).toHaveBeenCalledTimes(1);
    expect(player.currentPriority).toBe(Priority.AMBIENT);
  });

  it("publishes once per change of the shown frame, not per position", () => {
    const { player, published } = setup();
    player.playSequence("sit", {
      frames: [0, 0, 0, 1],
      loopFrom: 0,
      frameDurations: [0.1, 0.1, 0.1, 0.1],
    });
    published.mockClear();
    stepFrames(player, 0.1, 4);
    // 0 -> 0 -> 0 -> 1 -> 0: two changes.
    expect(published).toHaveBeenCalledTimes(2);
  });

  it.each<[string, string, Sequence]>([
    ["a missing clip", "dance", { frames: [0], loopFrom: null }],
    ["no frames", "sit", { frames: [], loopFrom: null }],
    ["a frame index equal to the frame count", "sit", { frames: [0, 4], loopFrom: null }],
    ["a negative frame index", "sit", { frames: [-1], loopFrom: null }],
    ["loopFrom past the end", "sit", { frames: [0, 1], loopFrom: 2 }],
    ["a negative loopFrom", "sit", { frames: [0, 1], loopFrom: -1 }],
    [
      "durations of the wrong length",
      "sit",
      { frames: [0, 1], loopFrom: null, frameDurations: [0.1] },
    ],
    ["a zero duration", "sit", { frames: [0, 1], loopFrom: null, frameDurations: [0.1, 0] }],
    [
      "a non-finite duration",
      "sit",
      { frames: [0, 1], loopFrom: null, frameDurations: [0.1, Infinity] },
    ],
  ])("refuses %s and leaves the current clip untouched", (_, name, sequence) => {
    const { player, published } = setup();
    player.play("walk");
    player.update(0.25);
    const before = player.getState();
    published.mockClear();
    expect(player.playSequence(name, sequence, { force: true })).toBe(false);
    expect(player.getState()).toBe(before);
    expect(player.currentName).toBe("walk");
    expect(published).not.toHaveBeenCalled();
  });

  it("is refused when its priority is not admitted", () => {
    const { player } = setup();
    player.play("wave", { priority: Priority.CRITICAL });
    expect(
      player.playSequence("sit", { frames: [1, 2], loopFrom: null }, { priority: Priority.NORMAL }),
    ).toBe(false);
    expect(player.currentName).toBe("wave");
  });

  it("is dropped by a later play", () => {
    const { player } = setup();
    player.playSequence("sit", { frames: [3, 2], loopFrom: 0 });
    player.play("wave", { force: true });
    expect(stepFrames(player, 0.25, 3)).toEqual([1, 2, 3]);
  });
});

describe("setSpeed", () => {
  it.each([
    [10, 4],
    [0.1, 0.25],
    [1.5, 1.5],
    [NaN, 1],
  ])("setSpeed(%d) gives %d", (requested, expected) => {
    const { player } = setup();
    player.setSpeed(requested);
    expect(player.currentSpeed).toBe(expected);
  });
});

describe("setClips", () => {
  it("keeps frame, priority and callback when the current clip keeps its frame count", () => {
    const { player } = setup();
    const onFinish = vi.fn();
    player.play("wave", { priority: Priority.REACTION, onFinish });
    player.update(0.5);
    const next = new Map([
      ["wave", { ...clip("wave", 4, 4, false), frames: ["b/0", "b/1", "b/2", "b/3"] }],
    ]);
    player.setClips(next);
    expect(player.getState()).toEqual({
      clip: "wave",
      frameIndex: 2,
      frameUrl: "b/2",
      finished: false,
    });
    expect(player.currentPriority).toBe(Priority.REACTION);
    player.update(1);
    expect(onFinish).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Clip[], string]>([
    ["a different frame count", [clip("idle", 2, 6, true), clip("wave", 3, 4, false)], "wave"],
    ["no clip of that name", [clip("walk", 2, 8, true), clip("idle", 2, 6, true)], "idle"],
    ["neither that name nor idle", [clip("walk", 2, 8, true), clip("run", 2, 6, true)], "walk"],
  ])("restarts at frame 0 and ambient priority for %s", (_, clips, expected) => {
    const { player, published } = setup();
    const onFinish = vi.fn();
    player.play("wave", { priority: Priority.CRITICAL, onFinish });
    player.update(0.5);
    published.mockClear();
    player.setClips(clipMap(...clips));
    expect(player.getState()).toMatchObject({ clip: expected, frameIndex: 0, finished: false });
    expect(player.currentPriority).toBe(Priority.AMBIENT);
    expect(published).toHaveBeenCalledTimes(1);
    player.update(10);
    expect(onFinish).not.toHaveBeenCalled();
  });

  it("refuses an empty map", () => {
    const { player, log } = setup();
    const before = player.getState();
    player.setClips(new Map());
    expect(player.getState()).toBe(before);
    expect(player.has("walk")).toBe(true);
    expect(log.messages("error")).toEqual(["Refusing to swap in an empty clip set"]);
  });
});
