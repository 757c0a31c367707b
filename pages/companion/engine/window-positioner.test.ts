import { describe, expect, it } from "vitest";
import type { Point } from "../../shared/geometry";
import { recordingLogger } from "../../shared/testing/recording-logger";
import type { WindowFrame } from "./window-layout";
import { ClickThroughSwitch, WindowPositioner } from "./window-positioner";

type Call = ["size", number, number] | ["position", number, number] | ["ignore", boolean];

/** A shell window whose calls settle only when the test says so. */
class ScriptedWindow {
  readonly calls: Call[] = [];
  private readonly open: { resolve: () => void; reject: (e: unknown) => void }[] = [];

  private record(call: Call): Promise<void> {
    this.calls.push(call);
    return new Promise((resolve, reject) => this.open.push({ resolve, reject }));
  }
  setSize = (width: number, height: number) => this.record(["size", width, height]);
  setPosition = (x: number, y: number) => this.record(["position", x, y]);
  setIgnoreCursorEvents = (ignore: boolean) => this.record(["ignore", ignore]);

  get openCalls(): number {
    return this.open.length;
  }
  /** Settles the oldest open call and lets the caller's continuation run. */
  async settle(outcome: "ok" | "fail" = "ok"): Promise<void> {
    const call = this.open.shift();
    if (!call) throw new Error("no open call");
    if (outcome === "ok") call.resolve();
    else call.reject("window is gone");
    for (let i = 0; i < 5; i++) await Promise.resolve();
  }
  /** Settles every call, including those that settling starts. */
  async settleAll(outcome: "ok" | "fail" = "ok"): Promise<void> {
    while (this.open.length > 0) await this.settle(outcome);
  }
}

const frame = (x: number, y: number, width = 128, height = 128): WindowFrame => ({
  origin: { x, y },
  size: { width, height },
});

// A display at scale 2 whose logical origin is (0, 0).
const doubled = (p: Point): Point => ({ x: p.x * 2, y: p.y * 2 });

function setup() {
  const window = new ScriptedWindow();
  const log = recordingLogger();
  const positioner = new WindowPositioner(doubled, window, log);
  return { window, log, positioner };
}

describe("WindowPositioner", () => {
  it("sizes in logical and moves in physical pixels, rounding both", async () => {
    const { window, positioner } = setup();
    positioner.apply(frame(100.4, 50.6, 240.4, 243.6));
    await window.settleAll();
    expect(window.calls).toEqual([
      ["size", 240, 244],
      ["position", 200, 102],
    ]);
  });

  it("costs nothing for the primed frame and only moves when the size is unchanged", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(100, 50));
    positioner.apply(frame(100.2, 49.8));
    expect(window.calls).toEqual([]);
    positioner.apply(frame(110, 50));
    await window.settleAll();
    expect(window.calls).toEqual([["position", 220, 100]]);
    positioner.apply(frame(110, 50));
    expect(window.calls).toHaveLength(1);
  });

  it("ten frames during one request give exactly one further request, with the last frame", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(0, 0));
    positioner.apply(frame(1, 0));
    for (let i = 2; i <= 11; i++) positioner.apply(frame(i, 0, 128 + i, 128));
    expect(window.calls).toEqual([["position", 2, 0]]);
    await window.settleAll();
    expect(window.calls).toEqual([
      ["position", 2, 0],
      ["size", 139, 128],
      ["position", 22, 0],
    ]);
  });

  it("returns to the applied frame when that was the latest request during a move", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(0, 0));
    positioner.apply(frame(5, 0));
    positioner.apply(frame(0, 0));
    await window.settleAll();
    expect(window.calls).toEqual([
      ["position", 10, 0],
      ["position", 0, 0],
    ]);
  });

  it("drops a pending frame equal to the one that just landed", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(0, 0));
    positioner.apply(frame(5, 0));
    positioner.apply(frame(5, 0));
    await window.settleAll();
    expect(window.calls).toEqual([["position", 10, 0]]);
  });

  it("logs a run of failures once and retries with the next differing frame", async () => {
    const { window, log, positioner } = setup();
    positioner.prime(frame(0, 0));
    positioner.apply(frame(5, 0));
    await window.settle("fail");
    positioner.apply(frame(6, 0));
    await window.settle("fail");
    expect(log.lines).toEqual([
      {
        level: "error",
        message: "Failed to apply the companion window frame",
        detail: "window is gone",
      },
    ]);
    expect(positioner.failureCount).toBe(2);

    // The failed frame was never applied, so asking for it again is a real request.
    positioner.apply(frame(6, 0));
    await window.settle("ok");
    expect(window.calls.at(-1)).toEqual(["position", 12, 0]);
    expect(positioner.failureCount).toBe(0);

    positioner.apply(frame(7, 0));
    await window.settle("fail");
    expect(log.lines).toHaveLength(2);
  });

  it("retries a frame that failed while a copy of it was pending", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(0, 0));
    positioner.apply(frame(5, 0));
    positioner.apply(frame(5, 0));
    await window.settle("fail");
    expect(window.calls).toEqual([
      ["position", 10, 0],
      ["position", 10, 0],
    ]);
  });

  it("resizes once when the move after a resize failed", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(0, 0));
    positioner.apply(frame(0, 0, 240, 244));
    await window.settle("ok");
    await window.settle("fail");
    positioner.apply(frame(1, 0, 240, 244));
    await window.settleAll();
    expect(window.calls).toEqual([
      ["size", 240, 244],
      ["position", 0, 0],
      ["position", 2, 0],
    ]);
  });

  it("counts a throwing conversion as a failure and keeps going", async () => {
    const window = new ScriptedWindow();
    const log = recordingLogger();
    let broken = true;
    const positioner = new WindowPositioner(
      (p) => {
        if (broken) throw new Error("no displays");
        return p;
      },
      window,
      log,
    );
    positioner.prime(frame(0, 0));
    positioner.apply(frame(3, 0));
    await window.settleAll();
    expect(log.lines.map((l) => l.message)).toEqual(["Failed to apply the companion window frame"]);
    broken = false;
    positioner.apply(frame(4, 0));
    await window.settleAll();
    expect(window.calls).toEqual([["position", 4, 0]]);
  });

  it("ignores a frame that is not a number instead of resending it every tick", () => {
    const { window, positioner } = setup();
    positioner.apply(frame(Number.NaN, 0));
    expect(window.calls).toEqual([]);
  });

  it("resends the same frame after the window was moved by someone else, even mid-move", async () => {
    const { window, positioner } = setup();
    positioner.prime(frame(100, 50));
    positioner.apply(frame(100, 50));
    expect(window.calls).toEqual([]);
    positioner.forget();
    positioner.apply(frame(100, 50));
    expect(window.calls).toEqual([["position", 200, 100]]);
    // Moved again while that move is in flight: its landing does not vouch for the window.
    positioner.forget();
    await window.settleAll();
    positioner.apply(frame(100, 50));
    await window.settleAll();
    expect(window.calls).toEqual([
      ["position", 200, 100],
      ["position", 200, 100],
    ]);
    // Known again: the same frame costs nothing.
    positioner.apply(frame(100, 50));
    expect(window.openCalls).toBe(0);
    expect(window.calls).toHaveLength(2);
  });
});

describe("ClickThroughSwitch", () => {
  it("calls the shell only when the state changes", async () => {
    const window = new ScriptedWindow();
    const clickThrough = new ClickThroughSwitch(window, recordingLogger());
    for (const ignore of [true, true, false, false, true]) clickThrough.set(ignore);
    await window.settleAll();
    expect(window.calls).toEqual([
      ["ignore", true],
      ["ignore", false],
      ["ignore", true],
    ]);
    expect(clickThrough.current).toBe(true);
  });

  it("logs a run of failures once and lets the same state through after a failure", async () => {
    const window = new ScriptedWindow();
    const log = recordingLogger();
    const clickThrough = new ClickThroughSwitch(window, log);
    clickThrough.set(true);
    await window.settle("fail");
    expect(clickThrough.current).toBeUndefined();
    clickThrough.set(true);
    await window.settle("fail");
    expect(log.lines).toEqual([
      { level: "error", message: "Failed to toggle click-through", detail: "window is gone" },
    ]);
    clickThrough.set(true);
    await window.settle("ok");
    expect(window.calls).toEqual([
      ["ignore", true],
      ["ignore", true],
      ["ignore", true],
    ]);
    clickThrough.set(true);
    expect(window.calls).toHaveLength(3);
  });

  it("keeps a newer request's state when an older one fails", async () => {
    const window = new ScriptedWindow();
    const clickThrough = new ClickThroughSwitch(window, recordingLogger());
    clickThrough.set(true);
    clickThrough.set(false);
    await window.settle("fail");
    expect(clickThrough.current).toBe(false);
    await window.settle("ok");
    clickThrough.set(false);
    expect(window.calls).toHaveLength(2);
  });
});
