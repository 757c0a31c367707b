import { afterEach, describe, expect, it, vi } from "vitest";

import { bridge, MAX_ARGUMENT_DEPTH, nestsDeeperThan } from "./bridge";

/** Arrays nested so that the outermost object is level 1 and the innermost `depth`. */
function nested(depth: number): Record<string, unknown> {
  let value: unknown = 1;
  for (let level = depth; level > 1; level--) value = [value];
  return { key: value };
}

describe("argument nesting", () => {
  it("counts arrays and objects, not values or text", () => {
    const cycle: Record<string, unknown> = {};
    cycle.self = cycle;
    const cases: Array<[string, unknown, boolean]> = [
      ["flat arguments", { db: "sqlite:companion.db", values: [1, "a", null] }, false],
      ["at the limit", nested(MAX_ARGUMENT_DEPTH), false],
      ["one level over", nested(MAX_ARGUMENT_DEPTH + 1), true],
      ["objects count like arrays", { a: { b: { c: 1 } } }, false],
      ["brackets in text", { text: "[".repeat(10_000) }, false],
      ["fifty thousand deep", nested(50_000), true],
      ["a cycle", cycle, true],
    ];
    for (const [name, value, deeper] of cases) {
      expect(nestsDeeperThan(value, MAX_ARGUMENT_DEPTH), name).toBe(deeper);
    }
    expect(nestsDeeperThan({ a: { b: 1 } }, 2)).toBe(false);
    expect(nestsDeeperThan({ a: { b: {} } }, 2)).toBe(true);
  });
});

describe("the native channel", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("refuses arguments nested too deep without posting them", async () => {
    const postMessage = vi.fn(async () => "null");
    vi.stubGlobal("window", { webkit: { messageHandlers: { pimblet: { postMessage } } } });
    await expect(
      bridge.invoke("log|log", { level: 4, message: "x", keyValues: nested(50_000) }),
    ).rejects.toBe("invalid args: arguments may nest at most 64 levels deep");
    expect(postMessage).not.toHaveBeenCalled();
    await expect(bridge.invoke("app_info", {})).resolves.toBeNull();
    expect(postMessage).toHaveBeenCalledWith({ cmd: "app_info", args: {} });
  });
});
