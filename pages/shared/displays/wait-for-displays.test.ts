import { describe, expect, it } from "vitest";
import type { Monitor } from "../bridge";
import { recordingLogger } from "../testing/recording-logger";
import { DisplayManager } from "./display-manager";
import { waitForDisplays } from "./wait-for-displays";

const screen: Monitor = {
  name: "DP-1",
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
  scaleFactor: 1,
};

/**
 * A shell that lists no monitor (and no primary) until the given attempt; the attempts
 * listed in `failing` reject.
 */
function setup(appearsOn: number, failing: number[] = []) {
  let attempt = 0;
  const shell = {
    monitors: async () => {
      attempt += 1;
      if (failing.includes(attempt)) throw "monitor query failed";
      return attempt >= appearsOn ? [screen] : [];
    },
    primaryMonitor: async () => null,
  };
  const manager = new DisplayManager(shell, recordingLogger());
  const log = recordingLogger();
  const delays: number[] = [];
  const delay = async (ms: number) => {
    delays.push(ms);
  };
  return { manager, log, delays, attempts: () => attempt, delay };
}

const messages = (log: ReturnType<typeof recordingLogger>) =>
  log.lines.map((l) => `${l.level}: ${l.message}`);

describe("waitForDisplays", () => {
  it("returns at once when a display is there", async () => {
    const { manager, log, delays, delay } = setup(1);
    const displays = await waitForDisplays(manager, delay, log);
    expect(displays.map((d) => d.id)).toEqual(["DP-1"]);
    expect(delays).toEqual([]);
    expect(log.lines).toEqual([]);
  });

  it("waits 1 s between attempts and warns on the first and every tenth", async () => {
    const { manager, log, delays, attempts, delay } = setup(12);
    await waitForDisplays(manager, delay, log);
    expect(attempts()).toBe(12);
    expect(delays).toEqual(Array(11).fill(1000));
    expect(messages(log)).toEqual([
      "warn: Waiting for a display (attempt 1/60)",
      "warn: Waiting for a display (attempt 10/60)",
      "info: Displays appeared after 12 attempt(s)",
    ]);
  });

  it("fails after the 60th attempt without a display", async () => {
    const { manager, log, delays, attempts, delay } = setup(Infinity);
    await expect(waitForDisplays(manager, delay, log)).rejects.toThrow(
      "The operating system reported no displays",
    );
    expect(attempts()).toBe(60);
    expect(delays).toHaveLength(59);
    expect(messages(log)).toEqual(
      [1, 10, 20, 30, 40, 50].map((n) => `warn: Waiting for a display (attempt ${n}/60)`),
    );
  });

  it("counts a failed read as an attempt without a display and goes on", async () => {
    const { manager, log, attempts, delay } = setup(2, [1]);
    const displays = await waitForDisplays(manager, delay, log);
    expect(displays).toHaveLength(1);
    expect(attempts()).toBe(2);
    expect(log.lines[0]).toEqual({
      level: "error",
      message: "Failed to read the display layout",
      detail: "monitor query failed",
    });
    expect(messages(log).at(-1)).toBe("info: Displays appeared after 2 attempt(s)");
  });
});
