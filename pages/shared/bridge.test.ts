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
    vi.stubGlobal("webkit", { messageHandlers: { pimblet: { postMessage } } });
    await expect(
      bridge.invoke("log|log", { level: 4, message: "x", keyValues: nested(50_000) }),
    ).rejects.toBe("invalid args: arguments may nest at most 64 levels deep");
    expect(postMessage).not.toHaveBeenCalled();
    await expect(bridge.invoke("app_info", {})).resolves.toBeNull();
    expect(postMessage).toHaveBeenCalledWith({ cmd: "app_info", args: {} });
  });
});

/** The script host's `pimbletHost`, answering from a table and recording what it was sent. */
function fakeScriptHost(answers: Record<string, () => Promise<unknown>>) {
  const sent: Array<[string, unknown]> = [];
  let deliver: ((name: string, payload: unknown) => void) | null = null;
  const host = {
    label: "companion",
    invoke: (cmd: string, args?: object) => {
      sent.push([cmd, args]);
      const answer = answers[cmd];
      return answer ? answer() : Promise.reject(`unknown command \`${cmd}\``);
    },
    onEvent: (fn: (name: string, payload: unknown) => void) => {
      deliver = fn;
    },
  };
  return { host, sent, emit: (name: string, payload: unknown) => deliver?.(name, payload) };
}

describe("the script host's channel", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("is used when present, even with a web view channel beside it", async () => {
    const postMessage = vi.fn(async () => "null");
    vi.stubGlobal("webkit", { messageHandlers: { pimblet: { postMessage } } });
    const { host, sent } = fakeScriptHost({ app_info: async () => ({ version: "1.3.5" }) });
    vi.stubGlobal("pimbletHost", host);
    await expect(bridge.invoke("app_info")).resolves.toEqual({ version: "1.3.5" });
    expect(sent).toEqual([["app_info", {}]]);
    expect(postMessage).not.toHaveBeenCalled();
    expect(bridge.window.label).toBe("companion");
  });

  it("resolves with values as they are and rejects with the refusal text", async () => {
    const { host } = fakeScriptHost({
      // A string value is a value, not JSON text to parse.
      get_active_window: async () => "[1]",
      check_for_update: async () => null,
      open_settings: () => Promise.reject("open_settings is not allowed here"),
      save_download: () => Promise.reject(new TypeError("host broke")),
    });
    vi.stubGlobal("pimbletHost", host);
    await expect(bridge.invoke("get_active_window")).resolves.toBe("[1]");
    await expect(bridge.invoke("check_for_update")).resolves.toBeNull();
    await expect(bridge.invoke("open_settings")).rejects.toBe("open_settings is not allowed here");
    await expect(bridge.invoke("save_download")).rejects.toBe("host broke");
    await expect(bridge.invoke("app_info", { deep: nested(MAX_ARGUMENT_DEPTH) })).rejects.toBe(
      "invalid args: arguments may nest at most 64 levels deep",
    );
  });

  it("hands each event to its listeners, one throwing not keeping it from the rest", () => {
    const { host, emit } = fakeScriptHost({});
    vi.stubGlobal("pimbletHost", host);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const seen: Array<[string, unknown]> = [];
    const stopFirst = bridge.listen("cursor:moved", (p) => seen.push(["first", p]));
    bridge.listen("cursor:moved", () => {
      throw new Error("listener broke");
    });
    bridge.listen("cursor:moved", (p) => seen.push(["third", p]));
    bridge.listen("window:moved", (p) => seen.push(["moved", p]));
    emit("cursor:moved", { x: 1, y: 2 });
    emit("nobody:listens", 1);
    stopFirst();
    emit("cursor:moved", { x: 3, y: 4 });
    expect(seen).toEqual([
      ["first", { x: 1, y: 2 }],
      ["third", { x: 1, y: 2 }],
      ["third", { x: 3, y: 4 }],
    ]);
    expect(console.error).toHaveBeenCalledTimes(2);
  });

  it("sends log lines with the script as their place when the caller names none", async () => {
    const { host, sent } = fakeScriptHost({ "log|log": async () => null });
    vi.stubGlobal("pimbletHost", host);
    await bridge.log("warn", "[APP] hello");
    expect(sent).toEqual([
      [
        "log|log",
        {
          level: 4,
          message: "[APP] hello",
          location: "companion.js",
          file: null,
          line: null,
          keyValues: null,
        },
      ],
    ]);
  });
});
