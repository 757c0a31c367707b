import { describe, expect, it, vi } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { FrameClock, MAX_LATE_SECONDS, type WakeScheduler } from "./frame-clock";

/** One-shot timers on a time line that moves only when the test says so. */
class ManualScheduler implements WakeScheduler {
  time = 0;
  private nextId = 1;
  private readonly timers = new Map<number, { at: number; callback: () => void }>();

  setTimeout(callback: () => void, ms: number): number {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms, callback });
    return id;
  }
  clearTimeout(id: number): void {
    this.timers.delete(id);
  }
  now(): number {
    return this.time;
  }
  get pending(): number {
    return this.timers.size;
  }
  /** Moves time on by `ms`, firing every timer that falls due on the way, in order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      let next: [number, { at: number; callback: () => void }] | undefined;
      for (const entry of this.timers) if (!next || entry[1].at < next[1].at) next = entry;
      if (!next || next[1].at > end) break;
      this.timers.delete(next[0]);
      this.time = Math.max(this.time, next[1].at);
      next[1].callback();
    }
    this.time = end;
  }
  /** Moves time on without firing anything: the page was stalled. */
  stall(ms: number): void {
    this.time += ms;
  }
}

function setup() {
  const scheduler = new ManualScheduler();
  const log = recordingLogger();
  const clock = new FrameClock(scheduler, log);
  /** [time of the tick in ms, delta in s] */
  const ticks: Array<[number, number]> = [];
  let due = Number.POSITIVE_INFINITY;
  return {
    scheduler,
    log,
    clock,
    ticks,
    setDue: (seconds: number) => void (due = seconds),
    listen: () =>
      clock.subscribe(
        (delta) => void ticks.push([scheduler.time, delta]),
        () => due,
      ),
  };
}

describe("FrameClock", () => {
  it("sleeps until the subscriber's next due moment and hands it the time slept", () => {
    const { scheduler, clock, ticks, setDue, listen } = setup();
    setDue(0.5);
    listen();
    scheduler.advance(20);
    expect(ticks).toHaveLength(1);
    const [first] = ticks[0];
    ticks.length = 0;
    scheduler.advance(first + 499 - scheduler.time);
    expect(ticks).toEqual([]);
    scheduler.advance(3);
    expect(ticks).toHaveLength(1);
    // Asked for whole milliseconds with a little slack, so never early.
    expect(ticks[0][1]).toBeGreaterThanOrEqual(0.5);
    expect(ticks[0][1]).toBeLessThan(0.503);
    expect(clock.isScheduled).toBe(true);
  });

  it.each([
    ["a minute", 60_000],
    ["three hours (a suspend)", 3 * 3600_000],
  ])(
    "with nothing due sleeps without a timer until woken, then after %s ticks once, one capped step",
    (_, gap) => {
      const { scheduler, clock, ticks, setDue, listen } = setup();
      listen();
      scheduler.advance(20);
      expect(ticks).toHaveLength(1);
      expect(clock.isScheduled).toBe(false);
      expect(scheduler.pending).toBe(0);
      scheduler.advance(gap);
      expect(ticks).toHaveLength(1);

      // The wake starts something (say, the wake-up clip) that now wants frames.
      setDue(0.05);
      clock.wake();
      clock.wake();
      scheduler.advance(5);
      expect(ticks).toHaveLength(2);
      // Nobody planned anything for the gap: it does not arrive as one huge step that
      // would skip whatever the wake started, only as the capped lateness.
      expect(ticks[1][1]).toBeCloseTo(MAX_LATE_SECONDS, 5);
      // And no catch-up burst: the next tick comes at its planned moment with its time.
      scheduler.advance(200);
      expect(ticks).toHaveLength(6);
      for (const [, delta] of ticks.slice(2)) expect(delta).toBeCloseTo(0.05, 2);
    },
  );

  it.each([
    // maxFps, milliseconds between ticks when every tick asks for the next at once
    [60, 15],
    [30, 30],
    [1, 900],
    [0, 900],
    [240, 0],
    [1000, 0],
  ])("at maxFps %d a subscriber that is always due ticks every %d ms at most", (fps, gap) => {
    const { scheduler, clock, ticks, setDue, listen } = setup();
    clock.setMaxFps(fps);
    setDue(0);
    listen();
    scheduler.advance(3000);
    const times = ticks.map(([t]) => t);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(gap);
    // One millisecond rounding and one of slack per timer.
    expect(Math.max(...gaps)).toBeLessThanOrEqual(gap + 2);
  });

  it("defers a wake to the least frame time and folds several wakes into one tick", () => {
    const { scheduler, clock, ticks, listen } = setup();
    clock.setMaxFps(30);
    listen();
    scheduler.advance(40);
    const first = ticks.length;
    clock.wake();
    scheduler.advance(10);
    clock.wake();
    clock.wake();
    scheduler.advance(100);
    expect(ticks.length - first).toBe(1);
    const [t] = ticks[ticks.length - 1];
    expect(t - ticks[first - 1][0]).toBeGreaterThanOrEqual(30);
  });

  it("the earliest due moment of several subscribers wins; one without an answer ticks at the frame rate", () => {
    const { scheduler, clock } = setup();
    const slow: number[] = [];
    const fast: number[] = [];
    clock.subscribe(
      () => void slow.push(scheduler.time),
      () => 1,
    );
    const unsubscribe = clock.subscribe(
      () => void fast.push(scheduler.time),
      () => 0.2,
    );
    scheduler.advance(1000);
    expect(fast.length).toBeGreaterThanOrEqual(5);
    unsubscribe();
    slow.length = 0;
    scheduler.advance(3000);
    expect(slow.length).toBeGreaterThanOrEqual(2);
    expect(slow.length).toBeLessThanOrEqual(4);

    const frames: number[] = [];
    clock.subscribe(() => void frames.push(scheduler.time));
    frames.length = 0;
    scheduler.advance(1000);
    expect(frames.length).toBeGreaterThan(50);
  });

  it.each([
    [2000, 1],
    [900, 1],
    [899, 0],
  ])(
    "a wake-up %d ms late advances at most 0.1 s past its plan and warns %d time(s)",
    (lateMs, warnings) => {
      const { scheduler, log, ticks, setDue, listen } = setup();
      setDue(0.25);
      listen();
      scheduler.advance(20);
      const [first] = ticks[0];
      ticks.length = 0;
      scheduler.stall(first + 250 + lateMs - scheduler.time);
      scheduler.advance(0);
      expect(ticks).toHaveLength(1);
      expect(ticks[0][1]).toBeCloseTo(Math.min(0.25 + lateMs / 1000, 0.351), 2);
      expect(log.messages("warn")).toHaveLength(warnings);
      if (warnings)
        expect(log.messages("warn")[0]).toMatch(
          /^Animation loop stalled for \d+ms; the webview is probably being throttled because the overlay is off-screen$/,
        );
    },
  );

  it("runs only while it has subscribers", () => {
    const { scheduler, clock, ticks, setDue, listen } = setup();
    setDue(0);
    expect(clock.isRunning).toBe(false);
    const unsubscribe = listen();
    expect(clock.isRunning).toBe(true);
    expect(scheduler.pending).toBe(1);
    unsubscribe();
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);
    clock.wake();
    scheduler.advance(100);
    expect(ticks).toEqual([]);
  });

  it("stops while paused, ignores wakes, and resumes without a jump", () => {
    const { scheduler, clock, log, ticks, setDue, listen } = setup();
    setDue(0.2);
    listen();
    scheduler.advance(20);
    clock.setPaused(true);
    clock.setPaused(true);
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);
    clock.wake();
    scheduler.advance(60_000);
    expect(ticks).toHaveLength(1);

    clock.setPaused(false);
    scheduler.advance(20);
    expect(ticks).toHaveLength(2);
    expect(ticks[1][1]).toBeLessThan(0.02);
    expect(log.messages("warn")).toEqual([]);
    expect(log.messages("debug")).toEqual([
      "Companion hidden; suspending animation loop",
      "Companion shown; resuming animation loop",
    ]);
  });

  it("does not start while paused, even when a subscriber arrives", () => {
    const { scheduler, clock, listen } = setup();
    clock.setPaused(true);
    listen();
    expect(clock.isRunning).toBe(false);
    expect(scheduler.pending).toBe(0);
  });

  it("keeps ticking the others when a listener or its due function throws", () => {
    const { scheduler, clock, log, ticks, setDue, listen } = setup();
    const failure = new Error("boom");
    clock.subscribe(
      () => {
        throw failure;
      },
      () => {
        throw failure;
      },
    );
    setDue(0.1);
    listen();
    scheduler.advance(100);
    expect(ticks.length).toBeGreaterThanOrEqual(2);
    expect(log.lines.filter((l) => l.level === "error")[0]).toEqual({
      level: "error",
      message: "Tick listener threw",
      detail: failure,
    });
  });

  it("lets a listener unsubscribe itself during a tick", () => {
    const { scheduler, clock, ticks, setDue, listen } = setup();
    setDue(0);
    const once = vi.fn(() => unsubscribe());
    const unsubscribe = clock.subscribe(once);
    listen();
    scheduler.advance(100);
    expect(once).toHaveBeenCalledTimes(1);
    expect(ticks.length).toBeGreaterThan(3);
    expect(scheduler.pending).toBe(1);
  });

  it("a wake inside a tick is left to the due moments asked afterwards", () => {
    const { scheduler, clock } = setup();
    const ticks: number[] = [];
    clock.subscribe(
      () => {
        ticks.push(scheduler.time);
        clock.wake();
      },
      () => Number.POSITIVE_INFINITY,
    );
    scheduler.advance(1000);
    expect(ticks).toHaveLength(1);
    expect(scheduler.pending).toBe(0);
  });

  it("stops and forgets its subscribers on dispose", () => {
    const { scheduler, clock, ticks, setDue, listen } = setup();
    setDue(0);
    listen();
    clock.dispose();
    expect(scheduler.pending).toBe(0);
    clock.setPaused(true);
    clock.setPaused(false);
    clock.wake();
    expect(clock.isRunning).toBe(false);
    scheduler.advance(100);
    expect(ticks).toEqual([]);
  });
});
