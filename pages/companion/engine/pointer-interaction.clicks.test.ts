import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Point } from "../../shared/geometry";
import type { PoseMotionKind } from "../../shared/poses";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { Boundaries } from "./boundaries";
import { Movement } from "./movement";
import { pointerConfigFromSettings, type PointerConfig } from "./pointer-interaction";
import {
  INSIDE,
  messagesAt,
  pointerFixture,
  type PointerFixture,
  type RecordedEvent,
} from "../testing/pointer-test-kit";
import { ClickSequence } from "./pointer-gestures";
import { backToFloor, chooseReaction, dragEndPlan } from "./reactions";

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

const LEFT = 0;
const MIDDLE = 1;
const RIGHT = 2;
const CHARACTER = { x: 100, y: 100 };

function started(config?: PointerConfig): PointerFixture {
  const f = pointerFixture();
  if (config) f.interaction.setConfig(config);
  f.interaction.start();
  f.moveTo(INSIDE);
  return f;
}

/** Presses and releases in place at each of the given times (ms from now). */
async function clicksAt(f: PointerFixture, times: number[], button = LEFT): Promise<void> {
  let now = 0;
  for (const t of times) {
    await vi.advanceTimersByTimeAsync(t - now);
    now = t;
    f.interaction.handlePointerDown(button, INSIDE, CHARACTER);
    f.interaction.handlePointerUp(false);
  }
}

describe("registering clicks", () => {
  it.each<[string, number[], Array<[string, number]>]>([
    ["one click reacts 300 ms after the release", [0], [["onClick", 300]]],
    ["two clicks 250 ms apart are one double click", [0, 250], [["onDoubleClick", 250]]],
    ["two clicks 299 ms apart are still a double click", [0, 299], [["onDoubleClick", 299]]],
    [
      "two clicks 350 ms apart are two clicks",
      [0, 350],
      [
        ["onClick", 300],
        ["onClick", 650],
      ],
    ],
    [
      "a third quick click is a poke burst after the double click",
      [0, 250, 500],
      [
        ["onDoubleClick", 250],
        ["onPokeBurst", 500],
      ],
    ],
    [
      "three slower clicks within 1.8 s: two clicks, then the burst",
      [0, 400, 800],
      [
        ["onClick", 300],
        ["onClick", 700],
        ["onPokeBurst", 800],
      ],
    ],
    [
      "three clicks spread over more than 1.8 s never burst",
      [0, 900, 1801],
      [
        ["onClick", 300],
        ["onClick", 1200],
        ["onClick", 2101],
      ],
    ],
  ])("%s", async (_, times, expected) => {
    const reported: Array<[string, number]> = [];
    const f = pointerFixture(undefined, ([name]) => {
      if (name === "onClick" || name === "onDoubleClick" || name === "onPokeBurst")
        reported.push([name, Date.now()]);
    });
    f.interaction.start();
    f.moveTo(INSIDE);
    await clicksAt(f, times);
    await vi.advanceTimersByTimeAsync(1000);
    expect(reported).toEqual(expected);
  });

  it("logs each kind of click by name", async () => {
    const f = started();
    await clicksAt(f, [0, 250, 500, 3000]);
    await vi.advanceTimersByTimeAsync(300);
    expect(messagesAt(f.log, "info").filter((m) => !m.startsWith("DRAG"))).toEqual([
      "DOUBLE_CLICK",
      "POKE_BURST",
      "USER_CLICK",
    ]);
  });

  it("does not count a release after the pointer moved beyond the threshold", async () => {
    const f = started();
    f.interaction.handlePointerDown(LEFT, INSIDE, CHARACTER);
    f.interaction.handlePointerUp(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.only("onClick", "onDoubleClick", "onPokeBurst")).toEqual([]);
  });

  it("counts a release only after a press it took", async () => {
    const f = started();
    f.interaction.handlePointerUp(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.only("onClick")).toEqual([]);
  });

  it("reports a right press with its point, and its release counts as a click", async () => {
    const f = started();
    f.interaction.handlePointerDown(RIGHT, { x: 155, y: 160 }, CHARACTER);
    f.interaction.handlePointerUp(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(
      f.recorded.filter(([name]) => !["onCursorMoved", "onProximityChange"].includes(name)),
    ).toEqual([["onRightClick", { x: 155, y: 160 }], ["onClick"]]);
    expect(messagesAt(f.log, "info")).toEqual(["RIGHT_CLICK", "USER_CLICK"]);
  });

  it("a middle press neither drags nor opens anything, but its release is a click", async () => {
    const f = started();
    await clicksAt(f, [0], MIDDLE);
    await vi.advanceTimersByTimeAsync(300);
    expect(f.only("onDragStart", "onRightClick", "onClick").map(([name]) => name)).toEqual([
      "onClick",
    ]);
  });

  it("with double-click reactions off, a quick second click still replaces the first", async () => {
    const f = started({
      ...pointerConfigFromSettings({ mouseReactions: true, cursorTracking: true }),
      reactToDoubleClick: false,
    });
    await clicksAt(f, [0, 250]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.only("onClick", "onDoubleClick")).toEqual([]);
  });

  it("with click reactions off, double clicks are still told apart", async () => {
    const f = started({
      ...pointerConfigFromSettings({ mouseReactions: true, cursorTracking: true }),
      reactToClick: false,
    });
    await clicksAt(f, [0, 250]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.only("onClick", "onDoubleClick").map(([name]) => name)).toEqual(["onDoubleClick"]);
  });

  it("switching reactions off drops a click still waiting", async () => {
    const f = started();
    await clicksAt(f, [0]);
    f.interaction.setConfig(
      pointerConfigFromSettings({ mouseReactions: false, cursorTracking: true }),
    );
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.only("onClick")).toEqual([]);
  });
});

describe("ClickSequence", () => {
  it("lets a click whose timer runs late count on its own before the next one", () => {
    // A busy page can hold a timer back past its time; it then must not turn into a double click.
    const stalled = { setTimeout: () => 1, clearTimeout: () => undefined };
    const single = vi.fn();
    const clicks = new ClickSequence(stalled, single);
    expect(clicks.register(0, 300)).toBe("pending");
    expect(clicks.register(400, 300)).toBe("pending");
    expect(single).toHaveBeenCalledTimes(1);
    expect(clicks.register(650, 300)).toBe("poke-burst");
  });
});

describe("what the controller makes of a press", () => {
  /**
   * The controller's pointer handlers, cut down to what these cases touch: a drag holds
   * and moves the character, its end falls or lands, a click first puts the character
   * back on the floor. Animations are recorded with the fake time they start at.
   */
  function standIn(start: Point, activePose: { id: string; kind: PoseMotionKind } | null) {
    // A 100 px character on a 1000 × 600 work area: the floor is y 500.
    const boundaries = new Boundaries(
      { x: 0, y: 0, width: 1000, height: 600 },
      { width: 100, height: 100 },
    );
    const movement = new Movement(boundaries, start, { walkSpeed: 70 }, recordingLogger());
    let pose = activePose;
    const snoozed: string[] = [];
    const played: Array<[string, number]> = [];
    let wasFalling = false;
    let previousClick: string | null = null;
    const play = (name: string) => played.push([name, Date.now()]);
    const available = new Set([
      "idle",
      "dragged",
      "fall",
      "land",
      "happy",
      "laugh",
      "wink",
      "celebrate",
      "fly",
    ]);
    const snooze = (id: string | null) => {
      if (id) snoozed.push(id);
    };
    const handle = ([name, arg]: RecordedEvent) => {
      switch (name) {
        case "onDragStart":
          snooze(pose?.id ?? null);
          pose = null;
          movement.hold();
          play("dragged");
          return;
        case "onDrag":
          movement.setPosition(arg as Point, "held");
          return;
        case "onDragEnd": {
          movement.release();
          const plan = dragEndPlan({
            activePoseId: pose?.id ?? null,
            grounded: movement.getSnapshot().grounded,
          });
          snooze(plan.snoozePose);
          wasFalling = plan.rememberFall;
          play(plan.animation);
          return;
        }
        case "onClick": {
          const s = movement.getSnapshot();
          const floor = backToFloor({
            activePoseId: pose?.id ?? null,
            activeMotionKind: pose?.kind ?? null,
            grounded: s.grounded,
          });
          snooze(floor.snoozePose);
          if (floor.placeOnFloor) {
            pose = null;
            wasFalling = false;
            movement.setPosition({ x: s.position.x, y: boundaries.groundY }, "idle");
          }
          previousClick = chooseReaction(
            "click",
            { has: (n) => available.has(n), isSnoozed: (n) => snoozed.includes(n) },
            { previousClick, random: () => 0 },
          );
          play(previousClick);
          return;
        }
        default:
          return;
      }
    };
    const f = pointerFixture(undefined, handle);
    /** Runs frames of 16 ms: movement, then a pending landing, as the controller's tick does. */
    const run = async (ms: number) => {
      for (let t = 0; t < ms; t += 16) {
        await vi.advanceTimersByTimeAsync(16);
        movement.update(0.016);
        const s = movement.getSnapshot();
        if (wasFalling && s.grounded && s.mode !== "held") {
          wasFalling = false;
          play("land");
        }
      }
    };
    return { f, movement, played, snoozed, run };
  }

  it("press and release without moving: dragged, then land, then 300 ms later the click reaction", async () => {
    const { f, played, run } = standIn({ x: 100, y: 500 }, null);
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.handlePointerDown(LEFT, INSIDE, { x: 100, y: 500 });
    await run(96);
    f.interaction.handlePointerUp(false);
    await run(500);
    expect(played).toEqual([
      ["dragged", 0],
      ["land", 96],
      ["happy", 396],
    ]);
  });

  it("a click on a character in the middle of a fly arc puts it on the floor, snoozes fly and plays the reaction", async () => {
    const { f, movement, played, snoozed, run } = standIn(
      { x: 100, y: 150 },
      { id: "fly", kind: "fly" },
    );
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.handlePointerDown(LEFT, INSIDE, { x: 100, y: 150 });
    await run(32);
    f.interaction.handlePointerUp(false);
    await run(1000);
    // Let go 350 px up it would need about 0.54 s to land; the click comes first, and no
    // landing cuts it off afterwards.
    expect(played).toEqual([
      ["dragged", 0],
      ["fall", 32],
      ["happy", 332],
    ]);
    expect(snoozed).toEqual(["fly"]);
    expect(movement.getSnapshot()).toMatchObject({ grounded: true, mode: "idle" });
  });
});
