import { describe, expect, it, vi } from "vitest";
import type { Monitor } from "../bridge";
import type { Point } from "../geometry";
import { recordingLogger } from "../testing/recording-logger";
import { buildDisplays, DisplayManager } from "./display-manager";

function monitor(
  name: string | null,
  x: number,
  y: number,
  width: number,
  height: number,
  scaleFactor = 1,
  panel = 0,
): Monitor {
  return {
    name,
    position: { x, y },
    size: { width, height },
    workArea: { position: { x, y }, size: { width, height: height - panel } },
    scaleFactor,
  };
}

/** A shell whose answers the test changes between refreshes. */
function fakeShell(listed: Monitor[] = [], primary: Monitor | null = null) {
  const shell = {
    listed,
    primary,
    failure: null as string | null,
    monitors: async () => {
      if (shell.failure) throw shell.failure;
      return shell.listed;
    },
    primaryMonitor: async () => shell.primary,
  };
  return shell;
}

function setup(listed: Monitor[] = [], primary: Monitor | null = null) {
  const shell = fakeShell(listed, primary);
  const log = recordingLogger();
  const manager = new DisplayManager(shell, log);
  const notified = vi.fn();
  manager.subscribe(notified);
  return { shell, log, manager, notified };
}

// Physical gap between 1000 and 4000; logical gap between 1000 and 2000.
const left = monitor("LEFT", 0, 0, 1000, 1000, 1, 40);
const right = monitor("RIGHT", 4000, 0, 2400, 2000, 2, 80);

describe("building displays", () => {
  it.each<[string, (string | null)[], string[], string[]]>([
    [
      "alike names",
      ["DP-1", "DP-1", "DP-1"],
      ["DP-1", "DP-1 (2)", "DP-1 (3)"],
      ["DP-1", "DP-1", "DP-1"],
    ],
    ["an unnamed second", ["DP-1", null], ["DP-1", "Display 2"], ["DP-1", "Display 2"]],
    ["an empty name", ["", "HDMI-1"], ["Display 1", "HDMI-1"], ["Display 1", "HDMI-1"]],
    [
      "a name that looks numbered",
      ["A", "A", "A (2)"],
      ["A", "A (2)", "A (2) (2)"],
      ["A", "A", "A (2)"],
    ],
    ["a numbered name first", ["A (2)", "A", "A"], ["A (2)", "A", "A (3)"], ["A (2)", "A", "A"]],
  ])("makes ids unique for %s", (_, names, ids, shown) => {
    const displays = buildDisplays(
      names.map((n, i) => monitor(n, i * 100, 0, 100, 100)),
      null,
    );
    expect(displays.map((d) => d.id)).toEqual(ids);
    expect(displays.map((d) => d.name)).toEqual(shown);
  });

  it("converts a scale-2 monitor to logical pixels and keeps the physical rectangle", () => {
    const [display] = buildDisplays([monitor("eDP-1", 0, 0, 3840, 2160, 2, 60)], null);
    expect(display).toEqual({
      id: "eDP-1",
      name: "eDP-1",
      bounds: { x: 0, y: 0, width: 1920, height: 1080 },
      workArea: { x: 0, y: 0, width: 1920, height: 1050 },
      physicalBounds: { x: 0, y: 0, width: 3840, height: 2160 },
      scaleFactor: 2,
      isPrimary: false,
    });
    expect(Object.isFrozen(display)).toBe(true);
  });

  it("rounds each side of an odd scale on its own", () => {
    const [display] = buildDisplays([monitor("X", 1001, -3, 2561, 1441, 1.5)], null);
    expect(display.bounds).toEqual({ x: 667, y: -2, width: 1707, height: 961 });
  });

  it.each([0, Number.NaN, -2, undefined])("takes an unusable scale factor %s as 1", (factor) => {
    const m = { ...monitor("X", 0, 0, 800, 600), scaleFactor: factor as number };
    const [display] = buildDisplays([m], null);
    expect(display.scaleFactor).toBe(1);
    expect(display.bounds).toEqual({ x: 0, y: 0, width: 800, height: 600 });
  });

  it("marks the monitor at the primary's physical position", () => {
    const displays = buildDisplays([left, right], { ...right, name: "other name" });
    expect(displays.map((d) => d.isPrimary)).toEqual([false, true]);
  });
});

describe("lookups", () => {
  async function twoDisplays(primary: Monitor | null) {
    const context = setup([left, right], primary);
    await context.manager.refresh();
    return context.manager;
  }

  it("finds the primary, else the first, and displays by id", async () => {
    expect((await twoDisplays(right)).primary?.id).toBe("RIGHT");
    const manager = await twoDisplays(null);
    expect(manager.primary?.id).toBe("LEFT");
    expect(manager.byId("RIGHT")?.bounds).toEqual({ x: 2000, y: 0, width: 1200, height: 1000 });
    expect(manager.byId("nope")).toBeNull();
  });

  it.each<[Point, string | null]>([
    [{ x: 0, y: 0 }, "LEFT"],
    [{ x: 999.5, y: 999.5 }, "LEFT"],
    [{ x: 1000, y: 10 }, null],
    [{ x: 10, y: 1000 }, null],
    [{ x: 2000, y: 0 }, "RIGHT"],
    [{ x: -1, y: 10 }, null],
  ])("half-open containment of %j", async (p, id) => {
    const manager = await twoDisplays(null);
    expect(manager.displayContaining(p)?.id ?? null).toBe(id);
  });

  it.each<[Point, string]>([
    [{ x: 500, y: 500 }, "LEFT"],
    [{ x: 1400, y: 50 }, "LEFT"],
    [{ x: 1900, y: 50 }, "RIGHT"],
    // Equally far from both: the first wins.
    [{ x: 1500, y: 50 }, "LEFT"],
    [{ x: 9000, y: -500 }, "RIGHT"],
  ])("nearest display to %j", async (p, id) => {
    const manager = await twoDisplays(null);
    expect(manager.nearestDisplay(p)?.id).toBe(id);
  });

  it("answers no display, and converts nothing, before any display is known", () => {
    const { manager } = setup();
    const p = { x: 12, y: 34 };
    expect([manager.primary, manager.displayContaining(p), manager.nearestDisplay(p)]).toEqual([
      null,
      null,
      null,
    ]);
    expect(manager.physicalToLogical(p)).toEqual(p);
    expect(manager.logicalToPhysical(p)).toEqual(p);
  });
});

describe("point conversion", () => {
  it("converts on a 3840 × 2160 monitor at scale 2 both ways", async () => {
    const { manager } = setup([monitor("4K", 0, 0, 3840, 2160, 2)]);
    await manager.refresh();
    expect(manager.all[0].bounds).toEqual({ x: 0, y: 0, width: 1920, height: 1080 });
    expect(manager.physicalToLogical({ x: 3000, y: 1000 })).toEqual({ x: 1500, y: 500 });
    expect(manager.logicalToPhysical({ x: 1500, y: 500 })).toEqual({ x: 3000, y: 1000 });
  });

  it.each<[string, Point, Point]>([
    ["on the scale-1 display", { x: 700, y: 300 }, { x: 700, y: 300 }],
    ["on the scale-2 display", { x: 4400, y: 1000 }, { x: 2200, y: 500 }],
    ["in the gap, nearer the left display", { x: 1100, y: 100 }, { x: 1100, y: 100 }],
    ["in the gap, nearer the right display", { x: 3900, y: 100 }, { x: 1950, y: 50 }],
  ])("physical to logical %s", async (_, physical, logical) => {
    const { manager } = setup([left, right]);
    await manager.refresh();
    expect(manager.physicalToLogical(physical)).toEqual(logical);
  });

  it.each<[string, Point, Point]>([
    ["on the scale-2 display", { x: 2200, y: 500 }, { x: 4400, y: 1000 }],
    ["in the gap, nearer the right display", { x: 1950, y: 50 }, { x: 3900, y: 100 }],
    ["in the gap, equally near both", { x: 1500, y: 50 }, { x: 1500, y: 50 }],
  ])("logical to physical %s", async (_, logical, physical) => {
    const { manager } = setup([left, right]);
    await manager.refresh();
    expect(manager.logicalToPhysical(logical)).toEqual(physical);
  });
});

describe("refresh", () => {
  it("reports a new layout once, logs it and notifies subscribers", async () => {
    const { manager, log, notified } = setup([left, right], left);
    expect(await manager.refresh()).toBe(true);
    expect(notified).toHaveBeenCalledTimes(1);
    expect(log.lines).toEqual([
      {
        level: "info",
        message: "Monitor layout: 2 display(s)",
        detail: [
          "LEFT 1000x1000 at (0, 0) scale 1 primary",
          "RIGHT 1200x1000 at (2000, 0) scale 2",
        ],
      },
    ]);
  });

  it("reports no change and notifies nobody for the same monitors in the same order", async () => {
    const { shell, manager, notified } = setup([left, right], left);
    await manager.refresh();
    const before = manager.all;
    shell.listed = [structuredClone(left), structuredClone(right)];
    shell.primary = structuredClone(left);
    expect(await manager.refresh()).toBe(false);
    expect(notified).toHaveBeenCalledTimes(1);
    expect(manager.all).toBe(before);
  });

  it.each<[string, Monitor[], Monitor | null]>([
    ["a changed work area", [monitor("LEFT", 0, 0, 1000, 1000, 1, 90), right], left],
    ["another order", [right, left], left],
    ["another scale", [left, { ...right, scaleFactor: 1 }], left],
    ["a monitor less", [left], left],
    ["another primary", [left, right], right],
    [
      "a physical shift hidden by rounding",
      [left, { ...right, position: { x: 3999, y: 0 } }],
      left,
    ],
  ])("reports %s as a change", async (_, listed, primary) => {
    const { shell, manager, notified } = setup([left, right], left);
    await manager.refresh();
    shell.listed = listed;
    shell.primary = primary;
    expect(await manager.refresh()).toBe(true);
    expect(notified).toHaveBeenCalledTimes(2);
  });

  it("stops notifying after unsubscribe", async () => {
    const { shell, manager } = setup([left]);
    const listener = vi.fn();
    const unsubscribe = manager.subscribe(listener);
    await manager.refresh();
    unsubscribe();
    shell.listed = [right];
    await manager.refresh();
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("keeps the layout through two empty enumerations and falls back to the primary on the third", async () => {
    const { shell, manager, log, notified } = setup([left, right], left);
    await manager.refresh();
    const before = manager.all;
    log.lines.length = 0;
    const primaryOnly = monitor("LEFT", 0, 0, 1000, 1000, 1, 10);
    shell.listed = [];
    shell.primary = primaryOnly;

    expect([await manager.refresh(), await manager.refresh()]).toEqual([false, false]);
    expect(manager.all).toBe(before);
    expect(await manager.refresh()).toBe(true);

    expect(manager.all.map((d) => [d.id, d.workArea.height, d.isPrimary])).toEqual([
      ["LEFT", 990, true],
    ]);
    expect(notified).toHaveBeenCalledTimes(2);
    expect(log.lines.map((l) => [l.level, l.message])).toEqual([
      ["error", "OS reported no monitors; keeping the previous layout"],
      ["error", "OS reported no monitors; keeping the previous layout"],
      ["warn", "OS listed no monitors 3 times; falling back to the primary one"],
      ["info", "Monitor layout: 1 display(s)"],
    ]);
  });

  it("keeps the layout while empty enumerations come without a primary", async () => {
    const { shell, manager, log } = setup([left]);
    await manager.refresh();
    shell.listed = [];
    for (let i = 0; i < 4; i++) expect(await manager.refresh()).toBe(false);
    expect(manager.all.map((d) => d.id)).toEqual(["LEFT"]);
    expect(log.lines.filter((l) => l.level === "error")).toHaveLength(4);
  });

  it("starts counting empty enumerations afresh after a non-empty one", async () => {
    const { shell, manager, log } = setup([left], left);
    await manager.refresh();
    for (const listed of [[], [], [left], [], []]) {
      shell.listed = listed;
      await manager.refresh();
    }
    expect(manager.all.map((d) => d.id)).toEqual(["LEFT"]);
    expect(log.lines.some((l) => l.level === "warn")).toBe(false);
  });

  it("rejects when the shell fails, and the next refresh works", async () => {
    const { shell, manager } = setup([left]);
    shell.failure = "monitor query failed";
    await expect(manager.refresh()).rejects.toBe("monitor query failed");
    shell.failure = null;
    expect(await manager.refresh()).toBe(true);
  });

  it("runs overlapping refreshes one after the other", async () => {
    const { shell, manager } = setup([left], left);
    await manager.refresh();
    shell.listed = [];
    shell.primary = monitor("LEFT", 0, 0, 1000, 1000, 1, 10);
    // Started together, they still count three empty enumerations in a row.
    const results = await Promise.all([manager.refresh(), manager.refresh(), manager.refresh()]);
    expect(results).toEqual([false, false, true]);
  });
});
