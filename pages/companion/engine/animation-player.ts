// Decides which clip plays and at which frame. A priority rule lets important
// animations (reminders, reactions) hold the stage against ambient ones.
import type { PageLogger } from "../../shared/logger";

export interface Clip {
  readonly name: string;
  /** Frames per second, 1 .. 60, may be fractional. */
  readonly fps: number;
  readonly loop: boolean;
  /** Frame URLs in playing order; never empty. */
  readonly frames: readonly string[];
}

/** Name to clip, in the manifest's key order. */
export type ClipMap = ReadonlyMap<string, Clip>;

export const Priority = {
  AMBIENT: 0,
  NORMAL: 10,
  REACTION: 20,
  CRITICAL: 30,
} as const;
export type PriorityLevel = (typeof Priority)[keyof typeof Priority];

export interface PlayOptions {
  priority?: number;
  /** Admit the request whatever the current priority. */
  force?: boolean;
  /** Start over even when this clip is already playing. */
  restart?: boolean;
  /** Called once when a non-looping clip or a play-once sequence ends. */
  onFinish?: () => void;
}

export interface Sequence {
  /** Frame indices into the clip, in order. */
  readonly frames: readonly number[];
  /** Index into `frames` from which the sequence repeats; null plays it once. */
  readonly loopFrom: number | null;
  /** Seconds per element of `frames`; without it each lasts 1 / fps. */
  readonly frameDurations?: readonly number[];
}

export interface AnimationSnapshot {
  readonly clip: string;
  readonly frameIndex: number;
  /** The shown frame's URL, or "" when there is none. */
  readonly frameUrl: string;
  readonly finished: boolean;
}

export const MIN_SPEED = 0.25;
export const MAX_SPEED = 4;
/** Absorbs rounding in summed tick deltas so a frame never ends one tick late. */
const EPSILON = 0.000001;

interface ActiveSequence {
  readonly frames: readonly number[];
  readonly loopFrom: number | null;
  readonly frameDurations: readonly number[] | undefined;
  position: number;
}

function isValidSequence(sequence: Sequence, frameCount: number): boolean {
  const { frames, loopFrom, frameDurations } = sequence;
  if (frames.length === 0) return false;
  if (frames.some((f) => !Number.isInteger(f) || f < 0 || f >= frameCount)) return false;
  if (
    loopFrom !== null &&
    (!Number.isInteger(loopFrom) || loopFrom < 0 || loopFrom >= frames.length)
  ) {
    return false;
  }
  if (frameDurations !== undefined) {
    if (frameDurations.length !== frames.length) return false;
    if (frameDurations.some((d) => !Number.isFinite(d) || d <= 0)) return false;
  }
  return true;
}

export class AnimationPlayer {
  private clips: ClipMap;
  private name: string;
  private clip: Clip;
  private frameIndex = 0;
  private elapsedInFrame = 0;
  private finished = false;
  private priority: number = Priority.AMBIENT;
  private onFinish: (() => void) | undefined;
  private sequence: ActiveSequence | undefined;
  private speed = 1;
  private snapshot: AnimationSnapshot;
  private readonly listeners = new Set<() => void>();

  /** `log` is tagged "ANIM". */
  constructor(
    clips: ClipMap,
    private readonly log: PageLogger,
  ) {
    const first = clips.has("idle") ? "idle" : clips.keys().next().value;
    if (first === undefined) throw new Error("AnimationPlayer requires at least one animation");
    this.clips = clips;
    this.name = first;
    this.clip = clips.get(first)!;
    this.snapshot = this.buildSnapshot();
  }

  has(name: string): boolean {
    return this.clips.has(name);
  }

  /** How many frames a clip has and whether it loops, or null when there is no such clip. */
  clipInfo(name: string): { readonly frames: number; readonly loop: boolean } | null {
    const clip = this.clips.get(name);
    return clip ? { frames: clip.frames.length, loop: clip.loop } : null;
  }

  getAvailableNames(): string[] {
    return [...this.clips.keys()];
  }

  get currentName(): string {
    return this.name;
  }

  get isFinished(): boolean {
    return this.finished;
  }

  get currentPriority(): number {
    return this.priority;
  }

  get currentSpeed(): number {
    return this.speed;
  }

  /** True when the clip is now (or still) playing. */
  play(name: string, options: PlayOptions = {}): boolean {
    const clip = this.clips.get(name);
    if (!clip) {
      this.log.warn(`Animation "${name}" not available; falling back to "idle"`);
      if (name === "idle" || !this.clips.has("idle")) return false;
      return this.play("idle", options);
    }
    const requested = options.priority ?? Priority.NORMAL;
    if (!options.force && !this.finished && requested < this.priority) {
      this.log.debug(
        `Ignored "${name}" (priority ${requested}) under "${this.name}" (${this.priority})`,
      );
      return false;
    }
    if (name === this.name && !options.restart && !this.finished) {
      this.priority = Math.max(this.priority, requested);
      return true;
    }
    this.log.debug(`${this.name} -> ${name}`);
    this.show(name, clip, requested, options.onFinish);
    this.publish();
    return true;
  }

  /** Plays chosen frames of a clip with their own timing; false when the sequence is unusable. */
  playSequence(name: string, sequence: Sequence, options: PlayOptions = {}): boolean {
    const clip = this.clips.get(name);
    if (!clip || !isValidSequence(sequence, clip.frames.length)) return false;
    if (!this.play(name, { ...options, restart: true })) return false;
    this.sequence = {
      frames: [...sequence.frames],
      loopFrom: sequence.loopFrom,
      frameDurations: sequence.frameDurations && [...sequence.frameDurations],
      position: 0,
    };
    this.frameIndex = sequence.frames[0];
    this.publish();
    return true;
  }

  setSpeed(multiplier: number): void {
    if (Number.isNaN(multiplier)) return;
    this.speed = Math.min(MAX_SPEED, Math.max(MIN_SPEED, multiplier));
  }

  /** Swaps in the clips of a newly loaded character, keeping the frame when it can. */
  setClips(clips: ClipMap): void {
    const name = clips.has(this.name)
      ? this.name
      : clips.has("idle")
        ? "idle"
        : clips.keys().next().value;
    if (name === undefined) {
      this.log.error("Refusing to swap in an empty clip set");
      return;
    }
    const clip = clips.get(name)!;
    this.clips = clips;
    if (name === this.name && clip.frames.length === this.clip.frames.length) {
      this.clip = clip;
    } else {
      this.show(name, clip, Priority.AMBIENT, undefined);
    }
    this.publish();
  }

  /** Seconds of tick time until the shown frame changes or the clip ends; infinite for a still. */
  secondsToNextChange(): number {
    if (this.finished) return Number.POSITIVE_INFINITY;
    const sequence = this.sequence;
    if (!sequence && this.clip.loop && this.clip.frames.length <= 1)
      return Number.POSITIVE_INFINITY;
    const frameTime = sequence
      ? (sequence.frameDurations?.[sequence.position] ?? 1 / this.clip.fps)
      : 1 / this.clip.fps;
    return Math.max(0, frameTime - this.elapsedInFrame) / this.speed;
  }

  update(deltaSeconds: number): void {
    if (this.finished || !(deltaSeconds > 0)) return;
    // A held still costs nothing.
    if (!this.sequence && this.clip.loop && this.clip.frames.length <= 1) return;
    this.elapsedInFrame += deltaSeconds * this.speed;
    if (this.sequence) {
      this.advanceSequence(this.sequence);
      return;
    }
    const frameTime = 1 / this.clip.fps;
    if (this.elapsedInFrame + EPSILON < frameTime) return;
    const steps = Math.floor((this.elapsedInFrame + EPSILON) / frameTime);
    this.elapsedInFrame -= steps * frameTime;
    const target = this.frameIndex + steps;
    const count = this.clip.frames.length;
    if (target < count) this.frameIndex = target;
    else if (this.clip.loop) this.frameIndex = target % count;
    else {
      this.frameIndex = count - 1;
      this.finish();
      return;
    }
    this.publish();
  }

  getState(): AnimationSnapshot {
    return this.snapshot;
  }

  /** The listener runs after every change of the snapshot. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private advanceSequence(sequence: ActiveSequence): void {
    let changed = false;
    const duration = () => sequence.frameDurations?.[sequence.position] ?? 1 / this.clip.fps;
    while (this.elapsedInFrame + EPSILON >= duration()) {
      this.elapsedInFrame -= duration();
      sequence.position += 1;
      if (sequence.position >= sequence.frames.length) {
        if (sequence.loopFrom === null) {
          sequence.position = sequence.frames.length - 1;
          this.frameIndex = sequence.frames[sequence.position];
          this.sequence = undefined;
          this.finish();
          return;
        }
        sequence.position = sequence.loopFrom;
      }
      const frame = sequence.frames[sequence.position];
      if (frame !== this.frameIndex) {
        this.frameIndex = frame;
        changed = true;
      }
    }
    if (changed) this.publish();
  }

  private show(name: string, clip: Clip, priority: number, onFinish: (() => void) | undefined) {
    this.name = name;
    this.clip = clip;
    this.sequence = undefined;
    this.frameIndex = 0;
    this.elapsedInFrame = 0;
    this.finished = false;
    this.priority = priority;
    // A replaced callback is dropped, never called.
    this.onFinish = onFinish;
  }

  private finish(): void {
    this.finished = true;
    this.priority = Priority.AMBIENT;
    const onFinish = this.onFinish;
    this.onFinish = undefined;
    this.publish();
    onFinish?.();
  }

  private buildSnapshot(): AnimationSnapshot {
    return Object.freeze({
      clip: this.name,
      frameIndex: this.frameIndex,
      frameUrl: this.clip.frames[this.frameIndex] ?? "",
      finished: this.finished,
    });
  }

  /** Listeners hear only real changes, so the view never re-renders between frames. */
  private publish(): void {
    const next = this.buildSnapshot();
    const last = this.snapshot;
    if (
      next.clip === last.clip &&
      next.frameIndex === last.frameIndex &&
      next.frameUrl === last.frameUrl &&
      next.finished === last.finished
    ) {
      return;
    }
    this.snapshot = next;
    for (const listener of [...this.listeners]) listener();
  }
}
