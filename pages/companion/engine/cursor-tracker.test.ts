import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Point } from "../../shared/geometry";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { CursorTracker, timeoutsFromIntervals, WATCH_RETRY_MS } from "./cursor-tracker";
import { fakeTimeouts } from "../testing/pointer-test-kit";

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

/** The core's side: watch requests recorded, `cursor:moved` delivered by hand. */
function setup(watch: (ms: number) => Promise<unknown> = async () => null) {
  const log = recordingLogger();
  const watchCalls: Array<[number, number]> = [];
  const handlers = new Set<(payload: unknown) => void>();
  const seen: Point[] = [];
  const onCursor = vi.fn((p: Point) => {
    seen.push(p);
  });
  // A display at scale 2 whose logical origin is (0, 0).
  const tracker = new CursorTracker(onCursor, {
    watch: (ms) => {
      watchCalls.push([Date.now(), ms]);
      return watch(ms);
    },
    listen: (handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    toLogical: (p) => ({ x: p.x / 2, y: p.y / 2 }),
    timer: fakeTimeouts(),
    log,
  });
  const report = (payload: unknown) => [...handlers].forEach((h) => h(payload));
  return { tracker, log, watchCalls, seen, onCursor, report, handlers };
}

describe("CursorTracker", () => {
  it("asks the core for the interval of its mode only when it changes, and stops the watch", async () => {
    const { tracker, watchCalls, handlers } = setup();
    expect(tracker.currentMode).toBe("far");
    tracker.setMode("near");
    expect(watchCalls).toEqual([]);
    tracker.setMode("far");
    tracker.start();
    tracker.start();
    tracker.setMode("far");
    tracker.setMode("near");
    tracker.setMode("drag");
    tracker.setMode("drag");
    tracker.setMode("far");
    tracker.stop();
    tracker.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(watchCalls.map(([, ms]) => ms)).toEqual([120, 33, 16, 120, 0]);
    expect(handlers.size).toBe(0);
    tracker.start();
    expect(watchCalls.map(([, ms]) => ms).at(-1)).toBe(120);
  });

  it("hands on each reported position in logical pixels, and nothing once stopped", () => {
    const { tracker, seen, report } = setup();
    tracker.start();
    report({ x: 400, y: 300 });
    report({ x: 402, y: 300 });
    tracker.stop();
    report({ x: 800, y: 800 });
    expect(seen).toEqual([
      { x: 200, y: 150 },
      { x: 201, y: 150 },
    ]);
  });

  it.each([[null], ["400,300"], [{ x: "4", y: 3 }], [{ x: 4 }], [{ x: Number.NaN, y: 1 }]])(
    "ignores a malformed report %j, warning once",
    (payload) => {
      const { tracker, seen, log, report } = setup();
      tracker.start();
      report(payload);
      report(payload);
      report({ x: 2, y: 2 });
      expect(seen).toEqual([{ x: 1, y: 1 }]);
      expect(log.messages("warn")).toEqual(["Ignored a malformed cursor position"]);
    },
  );

  it("keeps listening when the listener throws", () => {
    const { tracker, log, seen, onCursor, report } = setup();
    onCursor.mockImplementationOnce(() => {
      throw new Error("listener broke");
    });
    tracker.start();
    report({ x: 2, y: 2 });
    report({ x: 4, y: 4 });
    expect(onCursor).toHaveBeenCalledTimes(2);
    expect(seen).toEqual([{ x: 2, y: 2 }]);
    expect(log.lines.map((l) => l.level)).toEqual(["error"]);
  });

  it("asks again after a refused watch, warning once per run of failures", async () => {
    const script = ["fail", "fail", "ok", "fail", "ok"];
    const { tracker, log, watchCalls } = setup(async () => {
      if (script.shift() === "fail") throw "Only the companion window watches the cursor";
    });
    tracker.start();
    await vi.advanceTimersByTimeAsync(2 * WATCH_RETRY_MS + 10);
    expect(watchCalls).toEqual([
      [0, 120],
      [WATCH_RETRY_MS, 120],
      [2 * WATCH_RETRY_MS, 120],
    ]);
    tracker.setMode("near");
    await vi.advanceTimersByTimeAsync(WATCH_RETRY_MS + 10);
    expect(watchCalls.slice(3).map(([, ms]) => ms)).toEqual([33, 33]);
    expect(log.messages("warn")).toEqual([
      "Could not watch the cursor position",
      "Could not watch the cursor position",
    ]);
    // A stop cancels a retry still waiting.
    script.push("fail");
    tracker.setMode("drag");
    await vi.advanceTimersByTimeAsync(0);
    tracker.stop();
    await vi.advanceTimersByTimeAsync(5 * WATCH_RETRY_MS);
    expect(watchCalls.slice(5).map(([, ms]) => ms)).toEqual([16, 0]);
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
