import { describe, expect, it, vi } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { LayoutWatcher, type IntervalTimer } from "./layout-watcher";

/** Interval timers that fire only when the test says so. */
function fakeTimer() {
  const active = new Map<number, { callback: () => void; ms: number }>();
  let nextId = 1;
  const timer: IntervalTimer & { fire(): void; active: typeof active } = {
    active,
    setInterval: (callback, ms) => {
      active.set(nextId, { callback, ms });
      return nextId++;
    },
    clearInterval: (id) => {
      active.delete(id);
    },
    fire: () => {
      for (const { callback } of [...active.values()]) callback();
    },
  };
  return timer;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every settled promise run its reactions. */
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

function setup(onChange: () => void | Promise<void> = () => undefined) {
  const timer = fakeTimer();
  const log = recordingLogger();
  const refresh = vi.fn<() => Promise<boolean>>(async () => false);
  const handler = vi.fn(onChange);
  const watcher = new LayoutWatcher({ refresh }, handler, timer, log);
  return { timer, log, refresh, handler, watcher };
}

const messages = (log: ReturnType<typeof recordingLogger>) =>
  log.lines.map((l) => `${l.level}: ${l.message}`);

describe("LayoutWatcher", () => {
  it("polls every 3 s between start and stop, with one timer however often started", () => {
    const { timer, watcher } = setup();
    watcher.start();
    watcher.start();
    expect([...timer.active.values()].map((t) => t.ms)).toEqual([3000]);
    expect(watcher.isRunning).toBe(true);
    watcher.stop();
    expect(timer.active.size).toBe(0);
    expect(watcher.isRunning).toBe(false);
  });

  it.each([
    [true, 1, ["info: Display configuration changed"]],
    [false, 0, []],
  ])("with changed = %s calls the handler %i time(s)", async (changed, calls, lines) => {
    const { timer, log, refresh, handler, watcher } = setup();
    refresh.mockResolvedValue(changed);
    watcher.start();
    timer.fire();
    await flush();
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledTimes(calls);
    expect(messages(log)).toEqual(lines);
  });

  it("skips polls while a refresh or the handler is still running", async () => {
    const reading = deferred<boolean>();
    const handling = deferred<void>();
    const { timer, refresh, handler, watcher } = setup(() => handling.promise);
    refresh.mockReturnValueOnce(reading.promise);
    watcher.start();
    timer.fire();
    timer.fire();
    expect(refresh).toHaveBeenCalledTimes(1);

    reading.resolve(true);
    await flush();
    timer.fire();
    expect([refresh.mock.calls.length, handler.mock.calls.length]).toEqual([1, 1]);

    handling.resolve();
    await flush();
    timer.fire();
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it("logs a failed read and tries again at the next poll", async () => {
    const { timer, log, refresh, handler, watcher } = setup();
    refresh.mockRejectedValueOnce("monitor query failed").mockResolvedValueOnce(true);
    watcher.start();
    timer.fire();
    await flush();
    expect(log.lines).toEqual([
      {
        level: "error",
        message: "Failed to read the display layout",
        detail: "monitor query failed",
      },
    ]);
    timer.fire();
    await flush();
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("logs a failing handler and keeps polling", async () => {
    const { timer, log, refresh, watcher } = setup(async () => {
      throw new Error("no display to move to");
    });
    refresh.mockResolvedValue(true);
    watcher.start();
    timer.fire();
    await flush();
    expect(messages(log)).toEqual([
      "info: Display configuration changed",
      "error: Could not adapt to the new display layout",
    ]);
    timer.fire();
    await flush();
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it("does not call the handler for a poll that finishes after stop", async () => {
    const reading = deferred<boolean>();
    const { timer, refresh, handler, watcher } = setup();
    refresh.mockReturnValueOnce(reading.promise);
    watcher.start();
    timer.fire();
    watcher.stop();
    reading.resolve(true);
    await flush();
    expect(handler).not.toHaveBeenCalled();
  });
});
