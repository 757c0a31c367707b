import { describe, expect, it, vi } from "vitest";
import { createPageLogger, type ConsoleLike, type LogForwarder } from "./logger";

function setup(forward: LogForwarder = vi.fn<LogForwarder>(async () => undefined)) {
  const out = { log: vi.fn(), warn: vi.fn(), error: vi.fn() } satisfies ConsoleLike;
  return { out, forward, logger: createPageLogger("DB", forward, out) };
}

describe("createPageLogger", () => {
  it.each(["debug", "info"] as const)(
    "drops %s lines entirely: no console, no forward",
    (level) => {
      const forward = vi.fn<LogForwarder>(async () => undefined);
      const { out, logger } = setup(forward);
      logger[level]("Local database ready", { detail: true });
      expect(out.log).not.toHaveBeenCalled();
      expect(out.warn).not.toHaveBeenCalled();
      expect(out.error).not.toHaveBeenCalled();
      expect(forward).not.toHaveBeenCalled();
    },
  );

  it.each([
    ["warn", "warn"],
    ["error", "error"],
  ] as const)("writes %s lines to console.%s and forwards them at that level", (level, method) => {
    const forward = vi.fn<LogForwarder>(async () => undefined);
    const { out, logger } = setup(forward);
    const detail = { id: 7 };
    logger[level]("Could not persist reminder schedule", detail);
    expect(out[method]).toHaveBeenCalledWith("[DB] Could not persist reminder schedule", detail);
    expect(forward).toHaveBeenCalledTimes(1);
    expect(forward.mock.calls[0].slice(0, 2)).toEqual([
      level,
      '[DB] Could not persist reminder schedule {"id":7}',
    ]);
  });

  it("forwards the bare line when no detail is given", () => {
    const forward = vi.fn<LogForwarder>(async () => undefined);
    const { out, logger } = setup(forward);
    logger.error("Failed to save settings");
    expect(out.error).toHaveBeenCalledWith("[DB] Failed to save settings");
    expect(forward.mock.calls[0][1]).toBe("[DB] Failed to save settings");
  });

  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each<[string, unknown, string]>([
    ["a string unaltered", 'disk "full"', 'disk "full"'],
    ["an error as name and message", new TypeError("x is undefined"), "TypeError: x is undefined"],
    ["an object as compact JSON", { a: [1, "b"], c: null }, '{"a":[1,"b"],"c":null}'],
    ["a number as JSON", 42, "42"],
    ["null as JSON", null, "null"],
    ["a circular object as plain text", circular, "[object Object]"],
    ["a bigint as plain text", 10n, "10"],
    ["undefined as plain text", undefined, "undefined"],
  ])("turns %s into the detail text", (_, detail, text) => {
    const forward = vi.fn<LogForwarder>(async () => undefined);
    const { logger } = setup(forward);
    logger.warn("Note", detail);
    expect(forward.mock.calls[0][1]).toBe(`[DB] Note ${text}`);
  });

  it.each([
    ["rejects", () => Promise.reject(new Error("channel closed"))],
    [
      "throws",
      () => {
        throw new Error("no channel");
      },
    ],
  ])("ignores a forwarder that %s", async (_, failing) => {
    const { out, logger } = setup(failing);
    expect(() => logger.error("Failed to save settings", "boom")).not.toThrow();
    expect(out.error).toHaveBeenCalledTimes(1);
    // Give a rejection the chance to surface as unhandled, which would fail the run.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
