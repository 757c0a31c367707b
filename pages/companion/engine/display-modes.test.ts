import { describe, expect, it, vi } from "vitest";
import type { Display } from "../../shared/displays/display-manager";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { Boundaries } from "./boundaries";
import { display, sideBySide } from "../testing/display-fixtures";
import {
  carryOutMove,
  enforceDisplayMode,
  pinnedDisplayTarget,
  type DisplayModeState,
  type DisplayMovePorts,
} from "./display-modes";
import { DisplayTopology } from "./display-topology";
import { Movement } from "./movement";

// "A" is primary; "B" touches it on the right; "far" is 500 px beyond B.
const [A, B] = sideBySide();
const far = display("far", { x: 4340, y: 0, width: 1920, height: 1080 });
const topology = new DisplayTopology([A, B, far]);

const state = (over: Partial<DisplayModeState>): DisplayModeState => ({
  mode: "primary",
  pinnedId: null,
  current: B,
  topology,
  allowTransitions: true,
  roamMode: "always",
  ...over,
});

describe("the pinned display", () => {
  const byId = new Map([A, B, far].map((d) => [d.id, d]));
  it.each([
    ["primary", null, "A B", "A"],
    ["primary", null, "B far", "B"], // nothing marked primary: the first
    ["specific", "far", "A B far", "far"],
    ["specific", "gone", "A B", "A"],
    ["specific", null, "A B", "A"],
    ["follow-me", "B", "A B", null],
    ["roam", "B", "A B", null],
  ] as const)("%s with id %s among %s is %s", (mode, id, ids, expected) => {
    const displays = ids.split(" ").map((i) => byId.get(i)!);
    expect(pinnedDisplayTarget(mode, id, displays)?.id ?? null).toBe(expected);
  });

  it("gives none when there are no displays", () => {
    expect(pinnedDisplayTarget("primary", null, [])).toBeNull();
  });
});

describe("enforcing the display mode", () => {
  it.each([
    ["a neighbour, transitions allowed", {}, { kind: "travel", target: A, direction: "left" }],
    ["transitions disallowed", { allowTransitions: false }, { kind: "place", target: A }],
    ["hidden at an edge", { roamMode: "reminders-only" }, { kind: "place", target: A }],
    [
      "roaming off still travels",
      { roamMode: "never" },
      { kind: "travel", target: A, direction: "left" },
    ],
    [
      "only a bridge leads there",
      { mode: "specific", pinnedId: "far", current: A },
      { kind: "place", target: far },
    ],
    ["already there", { current: A }, { kind: "stay" }],
    ["follow-me pins nothing", { mode: "follow-me" }, { kind: "stay" }],
  ] as const)("%s", (_, over, expected) => {
    expect(enforceDisplayMode(state(over))).toEqual(expected);
  });
});

describe("carrying out a move", () => {
  /** The controller's side: the current display, its floor and the character. */
  function host(start: Display, beginTravel = vi.fn(() => true)) {
    const boundaries = new Boundaries(start.workArea, { width: 100, height: 100 });
    const log = recordingLogger();
    const movement = new Movement(boundaries, { x: 2500, y: 980 }, { walkSpeed: 100 }, log);
    const interruptBehaviour = vi.fn();
    let current = start;
    const ports: DisplayMovePorts = {
      enterDisplay: (d) => {
        current = d;
        boundaries.setBounds(d.workArea);
      },
      placeAtSafePosition: () => movement.setPosition(boundaries.safePosition(), "idle"),
      interruptBehaviour,
      beginTravel,
    };
    return { ports, movement, log, interruptBehaviour, beginTravel, current: () => current };
  }

  it("with transitions off, places the character in the middle of the primary floor", () => {
    const h = host(B);
    carryOutMove(enforceDisplayMode(state({ allowTransitions: false })), h.ports, h.log);
    expect(h.current()).toBe(A);
    expect(h.movement.getSnapshot()).toMatchObject({ position: { x: 910, y: 980 }, mode: "idle" });
    expect(h.beginTravel).not.toHaveBeenCalled();
    expect(h.log.messages("info")).toEqual(['Moved directly to "A"']);
  });

  it("travels when it can, leaving the display to the travel", () => {
    const h = host(B);
    carryOutMove({ kind: "travel", target: A, direction: "left" }, h.ports, h.log);
    expect(h.interruptBehaviour).toHaveBeenCalledTimes(1);
    expect(h.beginTravel).toHaveBeenCalledWith("left", A);
    expect(h.current()).toBe(B);
    expect(h.log.messages("info")).toEqual([]);
  });

  it("places directly when travel cannot start", () => {
    const h = host(
      B,
      vi.fn(() => false),
    );
    carryOutMove({ kind: "travel", target: A, direction: "left" }, h.ports, h.log);
    expect(h.current()).toBe(A);
    expect(h.movement.getSnapshot().position).toEqual({ x: 910, y: 980 });
    expect(h.log.messages("info")).toEqual(['Moved directly to "A"']);
  });
});
