import { describe, expect, it } from "vitest";

import type { ControllerMode, ModeName } from "./controller-mode";
import { ModeLadder } from "./mode-ladder";

function mode(name: ModeName, active: () => boolean): ControllerMode {
  return { name, isActive: active, update: () => {} };
}

describe("ModeLadder", () => {
  it("runs the highest active mode whatever order the modes were handed in", () => {
    const active = new Set<ModeName>(["free", "drag", "display-travel"]);
    const is = (name: ModeName) => () => active.has(name);
    const ladder = new ModeLadder({
      free: mode("free", () => true),
      drag: mode("drag", is("drag")),
      "display-travel": mode("display-travel", is("display-travel")),
      "reminder-performance": mode("reminder-performance", is("reminder-performance")),
    });
    expect(ladder.names).toEqual(["reminder-performance", "display-travel", "drag", "free"]);
    expect(ladder.current().name).toBe("display-travel");
    active.add("reminder-performance");
    expect(ladder.current().name).toBe("reminder-performance");
    active.clear();
    expect(ladder.current().name).toBe("free");
  });

  it("refuses a mode in another mode's slot and a ladder without free behaviour", () => {
    expect(() => new ModeLadder({ free: mode("drag", () => true) })).toThrow(
      'Mode "drag" put in slot "free"',
    );
    expect(() => new ModeLadder({ drag: mode("drag", () => true) })).toThrow(
      "The mode ladder needs free behaviour",
    );
  });
});
