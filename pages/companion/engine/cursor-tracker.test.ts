import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Point } from "../../shared/geometry";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { CursorTracker, timeoutsFromIntervals, type CursorMode } from "./cursor-tracker";
import { fakeTimeouts } from "../testing/pointer-test-kit";

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

type Read = () => Promise<Point>;

function setup(read: Read = async () => ({ x: 400, y: 300 })) {
  const log = recordingLogger();
  const readTimes: number[] = [];
  const readCursor = vi.fn<Read>(() => {
    readTimes.push(Date.now());
    return read();
  });
  const seen: Point[] = [];
  const onCursor = vi.fn((p: Point) => {
    seen.push(p);
  });
  // A display at scale 2 whose logical origin is (0, 0).
  const tracker = new CursorTracker(onCursor, {
    readCursor,
    toLogical: (p) => ({ x: p.x / 2, y: p.y / 2 }),
    timer: fakeTimeouts(),
    log,
  });
  return { tracker, log, readCursor, readTimes, seen, onCursor };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

describe("CursorTracker", () => {
  it.each<[CursorMode, number]>([
    ["far", 120],
    ["near", 33],
    ["drag", 16],
  ])("in mode %s polls every %i ms and hands on logical points", async (mode, interval) => {
    const { tracker, readTimes, seen } = setup();
    tracker.setMode(mode);
    tracker.start();
    await vi.advanceTimersByTimeAsync(interval - 1);
    expect(readTimes).toEqual([]);
    await vi.advanceTimersByTimeAsync(2 * interval + 1);
    expect(readTimes).toEqual([interval, 2 * interval, 3 * interval]);
    expect(seen[0]).toEqual({ x: 200, y: 150 });
  });

  it("starts in mode far, and a mode change takes effect when the next poll is scheduled", async () => {
    const { tracker, readTimes } = setup();
    expect(tracker.currentMode).toBe("far");
    tracker.start();
    await vi.advanceTimersByTimeAsync(10);
    tracker.setMode("drag");
    expect(tracker.currentMode).toBe("drag");
    await vi.advanceTimersByTimeAsync(200);
    // The poll already waiting keeps its 120 ms; the ones after it follow the new mode.
    expect(readTimes.slice(0, 3)).toEqual([120, 136, 152]);
    tracker.setMode("near");
    const before = readTimes.length;
    await vi.advanceTimersByTimeAsync(16 + 33);
    expect(readTimes.slice(before)).toEqual([
      readTimes[before - 1] + 16,
      readTimes[before - 1] + 16 + 33,
    ]);
  });

  it("never overlaps reads: the next poll waits for a slow read to finish", async () => {
    const slow = deferred<Point>();
    let calls = 0;
    const { tracker, readTimes, seen } = setup(() =>
      ++calls === 1 ? slow.promise : Promise.resolve({ x: 2, y: 2 }),
    );
    tracker.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(readTimes).toEqual([120]);
    slow.resolve({ x: 10, y: 10 });
    await vi.advanceTimersByTimeAsync(120);
    expect(readTimes).toEqual([120, 1120]);
    expect(seen).toEqual([
      { x: 5, y: 5 },
      { x: 1, y: 1 },
    ]);
  });

  it("logs a failing read once per run of failures and keeps polling", async () => {
    const script: Array<"fail" | "ok"> = ["fail", "fail", "fail", "ok", "fail", "ok"];
    const { tracker, log, readTimes, seen } = setup(async () => {
      if (script.shift() === "fail") throw new Error("no pointer");
      return { x: 8, y: 8 };
    });
    tracker.start();
    await vi.advanceTimersByTimeAsync(6 * 120);
    expect(readTimes).toHaveLength(6);
    expect(seen).toHaveLength(2);
    expect(log.lines.map((l) => `${l.level}: ${l.message}`)).toEqual([
      "warn: Could not read the cursor position",
      "warn: Could not read the cursor position",
    ]);
  });

  it("keeps polling when the listener throws", async () => {
    const { tracker, log, readTimes, onCursor } = setup();
    onCursor.mockImplementationOnce(() => {
      throw new Error("listener broke");
    });
    tracker.start();
    await vi.advanceTimersByTimeAsync(3 * 120);
    expect(readTimes).toHaveLength(3);
    expect(log.lines.map((l) => l.level)).toEqual(["error"]);
  });

  it("after stop drops a read in flight, and a restart runs a single chain", async () => {
    const pending = deferred<Point>();
    let calls = 0;
    const { tracker, readTimes, seen } = setup(() =>
      ++calls === 1 ? pending.promise : Promise.resolve({ x: 4, y: 4 }),
    );
    tracker.start();
    await vi.advanceTimersByTimeAsync(120);
    tracker.stop();
    expect(tracker.isRunning).toBe(false);
    pending.resolve({ x: 100, y: 100 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(readTimes).toEqual([120]);
    expect(seen).toEqual([]);

    tracker.start();
    tracker.start();
    await vi.advanceTimersByTimeAsync(360);
    expect(readTimes).toEqual([120, 1240, 1360, 1480]);
  });
});

describe("timeoutsFromIntervals", () => {
  it("fires once, and not at all when cleared", async () => {
    const timeouts = timeoutsFromIntervals({
      setInterval: (callback, ms) => setInterval(callback, ms) as unknown as number,
      clearInterval: (id) => clearInterval(id as unknown as ReturnType<typeof setInterval>),
    });
    const fired = vi.fn();
    const cancelled = vi.fn();
    timeouts.setTimeout(fired, 100);
    const id = timeouts.setTimeout(cancelled, 100);
    timeouts.clearTimeout(id);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fired).toHaveBeenCalledTimes(1);
    expect(cancelled).not.toHaveBeenCalled();
  });
});
