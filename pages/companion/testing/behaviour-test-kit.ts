// Test support for the behaviour tests: a scripted random source, a fake wall clock
// and a stage of the real player, movement and boundaries stepped like the controller
// steps them (behaviour, then movement, then the player).
import type { Point, Rect, Size } from "../../shared/geometry";
import { POSES } from "../../shared/poses";
import { recordingLogger, type RecordingLogger } from "../../shared/testing/recording-logger";
import { AnimationPlayer, type Clip } from "../engine/animation-player";
import { BehaviourEngine } from "../engine/behaviour-engine";
import type { Intensity } from "../engine/intensity";
import { Boundaries } from "../engine/boundaries";
import { Movement } from "../engine/movement";

/** Hands out queued values first, then the fallback. */
export interface ScriptedRandom {
  (): number;
  queue(...values: number[]): void;
  fallback: number;
  /** Values queued but not yet drawn. */
  readonly pending: number;
}

export function scriptedRandom(fallback = 0.5): ScriptedRandom {
  const values: number[] = [];
  const random = (() => (values.length > 0 ? values.shift()! : random.fallback)) as ScriptedRandom;
  random.fallback = fallback;
  random.queue = (...more) => void values.push(...more);
  Object.defineProperty(random, "pending", { get: () => values.length });
  return random;
}

export interface FakeClock {
  (): number;
  advance(ms: number): void;
}

export function fakeClock(start = 1_700_000_000_000): FakeClock {
  let now = start;
  const clock = (() => now) as FakeClock;
  clock.advance = (ms) => void (now += ms);
  return clock;
}

/** Binary-exact, so summed tick times land exactly on the boundaries the tests check. */
export const TICK = 1 / 16;
export const CHARACTER: Size = { width: 128, height: 128 };

const fakeClip = (name: string, loop: boolean, frameCount = 4): Clip => ({
  name,
  fps: 4,
  loop,
  frames: Array.from({ length: frameCount }, (_, i) => `${name}/${i}.png`),
});

export interface StageOptions {
  /** Walkable span (maxX − minX); the work area starts at x 0. */
  span?: number;
  /** Work area height. */
  height?: number;
  startX?: number;
  walkSpeed?: number;
  runSpeed?: number;
  /** Pose clips the character has; all 24 by default. */
  poses?: readonly string[];
  /** Frame counts that differ from the 4 every pose animation should have. */
  frameCounts?: Readonly<Record<string, number>>;
  random?: number;
}

export interface Stage {
  readonly clock: FakeClock;
  readonly random: ScriptedRandom;
  readonly log: RecordingLogger;
  readonly player: AnimationPlayer;
  readonly movement: Movement;
  readonly boundaries: Boundaries;
  /** Where the behaviour put the character on each tick, before movement ran. */
  readonly placed: Point[];
  /** One controller tick: wall clock, behaviour, movement, player. */
  tick(behaviour: { update(delta: number): void }, delta?: number): void;
  /** Ticks for `seconds`; stops early when `until` holds after a tick. Returns the seconds run. */
  run(behaviour: { update(delta: number): void }, seconds: number, until?: () => boolean): number;
  /** Messages logged with the "STATE" logger, every level. */
  logLines(): string[];
}

export function makeStage(options: StageOptions = {}): Stage {
  const span = options.span ?? 1000;
  const workArea: Rect = {
    x: 0,
    y: 0,
    width: span + CHARACTER.width,
    height: options.height ?? 600,
  };
  const boundaries = new Boundaries(workArea, CHARACTER);
  const clips = new Map<string, Clip>([
    ["idle", fakeClip("idle", true)],
    ["walk", fakeClip("walk", true)],
  ]);
  for (const pose of POSES) {
    if (!options.poses || options.poses.includes(pose.id))
      clips.set(pose.id, fakeClip(pose.id, pose.loop, options.frameCounts?.[pose.id]));
  }
  const log = recordingLogger();
  const player = new AnimationPlayer(clips, recordingLogger());
  const movement = new Movement(
    boundaries,
    { x: options.startX ?? 0, y: boundaries.groundY },
    { walkSpeed: options.walkSpeed ?? 100, runSpeed: options.runSpeed ?? 200 },
    recordingLogger(),
  );
  const clock = fakeClock();
  const random = scriptedRandom(options.random ?? 0.5);
  const placed: Point[] = [];
  const tick: Stage["tick"] = (behaviour, delta = TICK) => {
    clock.advance(delta * 1000);
    behaviour.update(delta);
    placed.push({ ...movement.getSnapshot().position });
    movement.update(delta);
    player.update(delta);
  };
  return {
    clock,
    random,
    log,
    player,
    movement,
    boundaries,
    placed,
    tick,
    run(behaviour, seconds, until) {
      const ticks = Math.round(seconds / TICK);
      for (let i = 1; i <= ticks; i++) {
        tick(behaviour);
        if (until?.()) return i * TICK;
      }
      return ticks * TICK;
    },
    logLines: () => log.lines.map((l) => l.message),
  };
}

export function makeEngine(stage: Stage, intensity?: Intensity): BehaviourEngine {
  const engine = new BehaviourEngine({
    player: stage.player,
    movement: stage.movement,
    floor: stage.boundaries,
    now: stage.clock,
    random: stage.random,
    log: stage.log,
  });
  engine.setAvailableSlots(stage.player.getAvailableNames());
  if (intensity) engine.setIntensity(intensity);
  return engine;
}

/** What a failing assertion prints about the character. */
export function describeStage(stage: Stage, engine?: BehaviourEngine): string {
  return JSON.stringify({
    movement: stage.movement.getSnapshot(),
    animation: stage.player.getState(),
    behaviour: engine && {
      state: engine.state,
      pose: engine.activePoseId,
      pause: engine.pauseRemaining,
    },
  });
}
