import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { fakeClock } from "../testing/behaviour-test-kit";
import { IdleDetector, INPUT_IDLE_POLL_MS } from "./idle-detector";

function setup() {
  const clock = fakeClock();
  const log = recordingLogger();
  const detector = new IdleDetector(clock, log);
  const messages = () => log.lines.map((l) => l.message);
  return { clock, log, detector, messages };
}

/**
 * A detector asking a display server that last saw input at `server.lastInput`; `answer`
 * replaces the server's reply (null: no extension; an Error: the call fails).
 */
function withServer() {
  const clock = fakeClock();
  const log = recordingLogger();
  const server = {
    lastInput: clock(),
    asks: 0,
    answer: undefined as number | null | Error | undefined,
  };
  const detector = new IdleDetector(clock, log, 600, () => {
    server.asks++;
    const a = server.answer;
    if (a instanceof Error) return Promise.reject(a);
    return Promise.resolve(a !== undefined ? a : (clock() - server.lastInput) / 1000);
  });
  const settle = () => new Promise((r) => setImmediate(r));
  /** Steps the clock `seconds` in 1 s ticks with a still cursor; true when it became idle. */
  const run = async (seconds: number, typing: boolean) => {
    let wentIdle = false;
    for (let t = 0; t < seconds; t++) {
      clock.advance(1000);
      if (typing) server.lastInput = clock();
      detector.observeCursor({ x: 100, y: 100 });
      if (detector.update() && detector.isIdle) wentIdle = true;
      await settle();
    }
    return wentIdle;
  };
  const messages = () => log.lines.map((l) => `${l.level} ${l.message}`);
  return { clock, detector, server, run, messages };
}

/** A user away from the desk: the cursor polled where it rests for 600 s. */
function goIdle({ clock, detector }: ReturnType<typeof setup>) {
  detector.observeCursor({ x: 100, y: 100 });
  clock.advance(600_000);
  detector.observeCursor({ x: 100, y: 100 });
  detector.update();
}

describe("IdleDetector", () => {
  it("reports idleness once, when a still cursor reaches 600 s", () => {
    const t = setup();
    const reports: boolean[] = [];
    for (const step of [300_000, 299_999, 1, 60_000, 600_000]) {
      t.clock.advance(step);
      t.detector.observeCursor({ x: 100, y: 100 });
      reports.push(t.detector.update());
    }
    expect(reports).toEqual([false, false, true, false, false]);
    expect(t.detector.isIdle).toBe(true);
    expect(t.detector.idleForSeconds).toBe(1260);
    expect(t.messages()).toEqual(["User appears to be away"]);
  });

  it.each([
    [{ x: 103, y: 100 }, true],
    [{ x: 97, y: 100 }, true],
    [{ x: 102, y: 101 }, true],
    [{ x: 102, y: 100 }, false],
    [{ x: 101, y: 99 }, false],
  ])("a cursor moved to %j brings the user back: %s", (to, back) => {
    const t = setup();
    goIdle(t);
    t.detector.observeCursor(to);
    expect(t.detector.update()).toBe(back);
    expect(t.detector.isIdle).toBe(!back);
    if (back) {
      expect(t.detector.idleForSeconds).toBe(0);
      expect(t.messages()).toEqual(["User appears to be away", "User is back"]);
    }
  });

  it("counts a slow drift once it is 3 px from where the cursor last counted as moved", () => {
    const t = setup();
    goIdle(t);
    const reports = [101, 102, 103].map((x) => {
      t.detector.observeCursor({ x, y: 100 });
      return t.detector.update();
    });
    expect(reports).toEqual([false, false, true]);
  });

  it("markActive brings the user back on the next update and restarts the count", () => {
    const t = setup();
    goIdle(t);
    t.clock.advance(5_000);
    t.detector.markActive();
    expect(t.detector.isIdle).toBe(true);
    expect(t.detector.update()).toBe(true);
    expect(t.detector.isIdle).toBe(false);
    t.clock.advance(599_999);
    expect(t.detector.update()).toBe(false);
    expect(t.detector.idleForSeconds).toBeCloseTo(599.999, 9);
  });
});

describe("IdleDetector with the display server's input idle time", () => {
  it("keeps someone typing with a still cursor present past 600 s, then counts from the last key", async () => {
    const t = withServer();
    expect(await t.run(900, true)).toBe(false);
    expect(t.detector.isIdle).toBe(false);
    expect(t.detector.idleForSeconds).toBeLessThan(INPUT_IDLE_POLL_MS / 1000 + 1);
    // Asked every 5 s, never once per tick.
    expect(t.server.asks).toBeLessThanOrEqual(900 / (INPUT_IDLE_POLL_MS / 1000) + 1);
    expect(t.server.asks).toBeGreaterThanOrEqual(900 / (INPUT_IDLE_POLL_MS / 1000) - 1);
    // The typing stops: away 600 s after the last key (within one ask), not before.
    expect(await t.run(590, false)).toBe(false);
    expect(await t.run(20, false)).toBe(true);
    expect(t.messages()).toEqual(["debug User appears to be away"]);
    // A key press wakes it at the next ask.
    t.server.lastInput = t.clock();
    expect(await t.run(INPUT_IDLE_POLL_MS / 1000 + 1, false)).toBe(false);
    expect(t.detector.isIdle).toBe(false);
  });

  it.each([
    ["a server without the extension", null, 1],
    ["a failing call", new Error("unknown command `input_idle_seconds`"), 100],
  ])("%s leaves the cursor rule in charge, logged once", async (_, answer, asks) => {
    const t = withServer();
    t.server.answer = answer;
    expect(await t.run(599, true)).toBe(false);
    expect(await t.run(1, true)).toBe(true);
    expect(t.server.asks).toBeGreaterThanOrEqual(asks);
    // Without the extension it is asked once; a failing call is tried again every 5 s.
    if (answer === null) expect(t.server.asks).toBe(1);
    const warnings = t.messages().filter((m) => m.startsWith("warn"));
    expect(warnings).toHaveLength(1);
    // The cursor still brings the user back.
    t.detector.observeCursor({ x: 110, y: 100 });
    expect(t.detector.update()).toBe(true);
    expect(t.detector.isIdle).toBe(false);
  });

  it("ignores answers that are not a time and a server clock ahead of ours", () => {
    const t = withServer();
    t.clock.advance(300_000);
    for (const bad of [-1, Number.NaN, Number.POSITIVE_INFINITY, "3" as unknown as number])
      t.detector.observeInputIdle(bad);
    expect(t.detector.idleForSeconds).toBe(300);
    // An answer older than the last counted activity does not move it back.
    t.detector.markActive();
    t.detector.observeInputIdle(900);
    expect(t.detector.idleForSeconds).toBe(0);
  });
});
