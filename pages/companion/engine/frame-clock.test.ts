import { describe, expect, it, vi } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { FrameClock, type FrameScheduler } from "./frame-clock";

/** Display frames delivered by hand. */
class ManualScheduler implements FrameScheduler {
  time = 0;
  private nextId = 1;
  private readonly callbacks = new Map<number, (timestamp: number) => void>();

  requestFrame(callback: (timestamp: number) => void): number {
    const id = this.nextId++;
    this.callbacks.set(id, callback);
    return id;
  }
  cancelFrame(id: number): void {
    this.callbacks.delete(id);
  }
  now(): number {
    return this.time;
  }
  get pending(): number {
    return this.callbacks.size;
  }
  /** Delivers one display frame at `timestamp` to whoever asked for it. */
  frame(timestamp: number): void {
    this.time = timestamp;
    const due = [...this.callbacks.values()];
    this.callbacks.clear();
    for (const callback of due) callback(timestamp);
  }
  /** Frames every `stepMs` from the current time, `count` of them. */
  frames(stepMs: number, count: number): void {
    const start = this.time;
    for (let i = 1; i <= count; i++) this.frame(start + i * stepMs);
  }
}

function setup() {
  const scheduler = new ManualScheduler();
  const log = recordingLogger();
  const clock = new FrameClock(scheduler, log);
  const ticks: number[] = [];
  return {
    scheduler,
    log,
    clock,
    ticks,
    listen: () => clock.subscribe((delta) => ticks.push(delta)),
  };
}

describe("FrameClock", () => {
  it("at 30 fps with 10 ms frames ticks on every third frame with 0.03 s", () => {
    const { scheduler, clock, ticks, listen } = setup();
    clock.setMaxFps(30);
    listen();
    scheduler.frames(10, 2);
    expect(ticks).toEqual([]);
    scheduler.frames(10, 1);
    expect(ticks).toHaveLength(1);
    expect(ticks[0]).toBeCloseTo(0.03, 9);
  });

  it.each([
    // maxFps, frame spacing, frames until the first tick
    [60, 16, 1],
    [60, 10, 2],
    [240, 1, 1],
    [1000, 1, 1],
    [0, 100, 9],
  ])("at maxFps %d with %d ms frames ticks after %d frame(s)", (fps, stepMs, frames) => {
    const { scheduler, clock, ticks, listen } = setup();
    clock.setMaxFps(fps);
    listen();
    scheduler.frames(stepMs, frames - 1);
    expect(ticks).toEqual([]);
    scheduler.frames(stepMs, 1);
    expect(ticks).toHaveLength(1);
    expect(ticks[0]).toBeCloseTo((frames * stepMs) / 1000, 9);
  });

  it.each([
    [2000, 1],
    [900, 1],
    [899, 0],
  ])("after a %d ms gap advances at most 0.1 s and warns %d time(s)", (gap, warnings) => {
    const { scheduler, log, ticks, listen } = setup();
    listen();
    scheduler.frame(gap);
    expect(ticks).toEqual([0.1]);
    expect(log.messages("warn")).toEqual(
      Array(warnings).fill(
        `Animation loop stalled for ${gap}ms; the webview is probably being throttled because the overlay is off-screen`,
      ),
    );
  });

  it("runs only while it has listeners", () => {
    const { scheduler, clock, ticks, listen } = setup();
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);
    const unsubscribe = listen();
    expect(clock.isRunning).toBe(true);
    expect(scheduler.pending).toBe(1);
    unsubscribe();
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);
    scheduler.frames(16, 3);
    expect(ticks).toEqual([]);
  });

  it("suspends while paused and resumes without a jump", () => {
    const { scheduler, clock, log, ticks, listen } = setup();
    listen();
    scheduler.frame(16);
    clock.setPaused(true);
    clock.setPaused(true);
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);

    scheduler.time = 60_000;
    clock.setPaused(false);
    scheduler.frame(60_016);
    expect(ticks).toEqual([0.016, 0.016]);
    expect(log.messages("warn")).toEqual([]);
    expect(log.messages("debug")).toEqual([
      "Companion hidden; suspending animation loop",
      "Companion shown; resuming animation loop",
    ]);
  });

  it("does not start while paused, even when a listener arrives", () => {
    const { scheduler, clock, listen } = setup();
    clock.setPaused(true);
    listen();
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);
  });

  it("keeps ticking the others when a listener throws", () => {
    const { scheduler, clock, log, ticks, listen } = setup();
    const failure = new Error("boom");
    clock.subscribe(() => {
      throw failure;
    });
    listen();
    scheduler.frames(16, 2);
    expect(ticks).toHaveLength(2);
    expect(log.lines.filter((l) => l.level === "error")).toEqual([
      { level: "error", message: "Tick listener threw", detail: failure },
      { level: "error", message: "Tick listener threw", detail: failure },
    ]);
  });

  it("lets a listener unsubscribe itself during a tick", () => {
    const { scheduler, clock, ticks, listen } = setup();
    const once = vi.fn(() => unsubscribe());
    const unsubscribe = clock.subscribe(once);
    listen();
    scheduler.frames(16, 3);
    expect(once).toHaveBeenCalledTimes(1);
    expect(ticks).toHaveLength(3);
    expect(scheduler.pending).toBe(1);
  });

  it("treats a frame stamped before the start as no time", () => {
    const { scheduler, ticks, listen } = setup();
    scheduler.time = 100;
    listen();
    scheduler.frame(95);
    scheduler.frame(111);
    expect(ticks).toHaveLength(1);
    expect(ticks[0]).toBeCloseTo(0.016, 9);
  });

  it("stops and forgets its listeners on dispose", () => {
    const { scheduler, clock, ticks, listen } = setup();
    listen();
    clock.dispose();
    expect(scheduler.pending).toBe(0);
    clock.setPaused(true);
    clock.setPaused(false);
    expect(clock.isRunning).toBe(false);
    scheduler.frames(16, 2);
    expect(ticks).toEqual([]);
  });
});
