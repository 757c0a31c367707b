import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Point } from "../../shared/geometry";
import { Boundaries } from "./boundaries";
import { Movement } from "./movement";
import {
  DEFAULT_POINTER_CONFIG,
  EMPTY_HITBOX,
  hitboxOnScreen,
  pointerConfigFromSettings,
  type HitboxPointerTarget,
} from "./pointer-interaction";
import { INSIDE, OUTSIDE_FAR, messagesAt, pointerFixture } from "../testing/pointer-test-kit";
import { recordingLogger } from "../../shared/testing/recording-logger";

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

const REACTIONS_OFF = pointerConfigFromSettings({ mouseReactions: false, cursorTracking: true });
const LEFT = 0;
const RIGHT = 2;

/** Lets the fake shell's click-through promise settle. */
const settle = () => vi.advanceTimersByTimeAsync(0);

describe("hitbox on screen", () => {
  it("applies the manifest fractions to the drawn rectangle", () => {
    expect(
      hitboxOnScreen(
        { x: 100, y: 116, width: 128, height: 128 },
        { x: 0.25, y: 0.5, width: 0.5, height: 0.25 },
      ),
    ).toEqual({
      x: 132,
      y: 180,
      width: 64,
      height: 32,
    });
  });

  it("fits the view's pointer target as it is", () => {
    const { interaction } = pointerFixture();
    const target: HitboxPointerTarget = interaction;
    expect(target).toBe(interaction);
  });
});

describe("click-through", () => {
  it("captures the pointer only while the cursor is over the hitbox, calling the shell only on change", async () => {
    const f = pointerFixture();
    f.interaction.start();
    for (const p of [
      OUTSIDE_FAR,
      { x: 99, y: 150 },
      INSIDE,
      { x: 160, y: 150 },
      { x: 200, y: 200 },
      { x: 201, y: 200 },
      OUTSIDE_FAR,
    ]) {
      f.moveTo(p);
    }
    await settle();
    expect(f.shellCalls).toEqual([true, false, true]);
    expect(f.log.lines.filter((l) => l.level === "debug").map((l) => l.message)).toEqual([
      "cursor left the character; clicks pass through",
      "cursor over the character; clicks captured",
      "cursor left the character; clicks pass through",
    ]);
  });

  it.each<[string, Point, boolean]>([
    ["top-left corner", { x: 100, y: 100 }, true],
    ["bottom-right corner", { x: 200, y: 200 }, true],
    ["just right of it", { x: 200.5, y: 150 }, false],
    ["just above it", { x: 150, y: 99.5 }, false],
  ])("counts the hitbox edges as over it: %s", (_, point, over) => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(point);
    expect(f.clickThrough.current).toBe(!over);
  });

  it.each([
    ["with reactions on", DEFAULT_POINTER_CONFIG],
    ["with reactions off", REACTIONS_OFF],
  ])(
    "captures the pointer over the bubble's buttons too, %s, without hovering the character",
    async (_, config) => {
      const f = pointerFixture();
      f.interaction.setConfig(config);
      f.buttons = { x: 100, y: 0, width: 240, height: 60 };
      f.interaction.start();
      f.moveTo({ x: 300, y: 80 }); // near the buttons: watched closely
      expect(f.interaction.trackerMode).toBe("near");
      f.moveTo({ x: 300, y: 30 });
      f.moveTo({ x: 310, y: 31 });
      f.moveTo(OUTSIDE_FAR);
      await settle();
      expect(f.shellCalls).toEqual([true, false, true]);
      expect(f.interaction.trackerMode).toBe("far");
      expect(f.only("onHoverLinger", "onPet")).toEqual([]);
    },
  );

  it("never captures with an empty hitbox, not even at its corner (0, 0)", () => {
    const f = pointerFixture();
    f.hitbox = EMPTY_HITBOX;
    f.interaction.start();
    f.moveTo({ x: 0, y: 0 });
    f.moveTo({ x: 10, y: 10 });
    expect(f.shellCalls).toEqual([true]);
    expect(f.only("onProximityChange")).toEqual([]);
    expect(f.interaction.trackerMode).toBe("far");
  });

  it("with reactions off never captures the pointer or reacts, yet still reports every position", async () => {
    const f = pointerFixture();
    f.interaction.setConfig(REACTIONS_OFF);
    f.interaction.start();
    f.moveTo({ x: 300, y: 150 });
    for (const x of [150, 155, 150, 155, 150, 155, 150]) f.moveTo({ x, y: 150 });
    f.interaction.handlePointerDown(LEFT, INSIDE, { x: 90, y: 90 });
    f.interaction.handlePointerUp(false);
    f.interaction.handlePointerDown(RIGHT, INSIDE, { x: 90, y: 90 });
    f.interaction.handlePointerUp(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.shellCalls).toEqual([true]);
    expect(f.interaction.trackerMode).toBe("far");
    expect(f.recorded.every(([name]) => name === "onCursorMoved")).toBe(true);
    // Eight moves; a cursor at rest is not reported again.
    expect(f.only("onCursorMoved")).toHaveLength(8);
    expect(f.interaction.cursorPosition).toEqual({ x: 150, y: 150 });
  });

  it("switching reactions off over the character lets clicks through, and on again captures them", async () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.setConfig(REACTIONS_OFF);
    f.moveTo(INSIDE);
    expect(f.clickThrough.current).toBe(true);
    f.interaction.setConfig(DEFAULT_POINTER_CONFIG);
    f.moveTo(INSIDE);
    await settle();
    expect(f.shellCalls).toEqual([true, false, true, false]);
    expect(f.only("onProximityChange").map(([, near]) => near)).toEqual([true, false, true]);
  });

  it("start, stop and switching reactions off let clicks through, each applied and logged once", async () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.stop();
    f.interaction.setConfig(REACTIONS_OFF);
    f.interaction.setConfig(REACTIONS_OFF);
    f.interaction.start();
    await settle();
    expect(f.shellCalls).toEqual([true, false, true]);
    expect(messagesAt(f.log, "debug")).toEqual([
      "cursor left the character; clicks pass through",
      "cursor over the character; clicks captured",
      "cursor left the character; clicks pass through",
    ]);
  });
});

describe("nearness", () => {
  it.each<[string, Point, boolean]>([
    ["220 px right of the hitbox", { x: 420, y: 150 }, true],
    ["221 px right of it", { x: 421, y: 150 }, false],
    ["diagonally, 132 and 176 px off (220 px)", { x: 332, y: 376 }, true],
    ["diagonally, just beyond", { x: 333, y: 376 }, false],
  ])("%s is near: %s", (_, point, near) => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(point);
    expect(f.interaction.trackerMode).toBe(near ? "near" : "far");
    expect(f.only("onProximityChange")).toEqual(near ? [["onProximityChange", true, point]] : []);
  });

  it("reports entering, every move while near and leaving, and switches the tracker", () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo({ x: 300, y: 150 });
    f.moveTo({ x: 310, y: 150 });
    f.moveTo(OUTSIDE_FAR);
    f.moveTo({ x: 1000, y: 905 });
    expect(f.only("onProximityChange")).toEqual([
      ["onProximityChange", true, { x: 300, y: 150 }],
      ["onProximityChange", true, { x: 310, y: 150 }],
      ["onProximityChange", false, null],
    ]);
    expect(f.interaction.trackerMode).toBe("far");
  });

  it("with cursor tracking off still adapts the watch interval but reports nothing", () => {
    const f = pointerFixture();
    f.interaction.setConfig(
      pointerConfigFromSettings({ mouseReactions: true, cursorTracking: false }),
    );
    f.interaction.start();
    f.moveTo({ x: 300, y: 150 });
    expect(f.interaction.trackerMode).toBe("near");
    expect(f.only("onProximityChange")).toEqual([]);
  });
});

describe("hover linger", () => {
  it("fires once, 1.5 s after entering, however long the cursor stays and moves", async () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    await vi.advanceTimersByTimeAsync(1499);
    expect(f.only("onHoverLinger")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    f.moveTo({ x: 151, y: 150 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(f.only("onHoverLinger")).toHaveLength(1);
    expect(messagesAt(f.log, "info")).toEqual(["HOVER_LINGER"]);
  });

  it("fires again only after the cursor left and came back", async () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    await vi.advanceTimersByTimeAsync(1500);
    f.moveTo(OUTSIDE_FAR);
    f.moveTo(INSIDE);
    await vi.advanceTimersByTimeAsync(1500);
    expect(f.only("onHoverLinger")).toHaveLength(2);
  });

  it.each<[string, (f: ReturnType<typeof pointerFixture>) => void]>([
    ["the cursor leaves", (f) => f.moveTo(OUTSIDE_FAR)],
    ["a drag starts", (f) => f.interaction.handlePointerDown(LEFT, INSIDE, { x: 100, y: 100 })],
    ["reactions are switched off", (f) => f.interaction.setConfig(REACTIONS_OFF)],
  ])("is cancelled when %s", async (_, interrupt) => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    await vi.advanceTimersByTimeAsync(1000);
    interrupt(f);
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.only("onHoverLinger")).toEqual([]);
  });
});

describe("petting", () => {
  /** Rubs over the hitbox, one x per poll 100 ms apart. */
  async function rub(f: ReturnType<typeof pointerFixture>, xs: number[], gap = 100) {
    for (const x of xs) {
      f.moveTo({ x, y: 150 });
      await vi.advanceTimersByTimeAsync(gap);
    }
  }

  it.each<[string, number[], number, number]>([
    ["three reversals with 3 px steps", [150, 153, 150, 153, 150], 100, 1],
    ["only two reversals", [150, 153, 150, 153], 100, 0],
    ["steps of 2 px", [150, 152, 150, 152, 150, 152], 100, 0],
    ["1 px drift adds up to no step", [150, 151, 152, 153, 152, 151, 150, 151, 152, 153], 100, 0],
    ["reversals spread over more than 1.8 s", [150, 153, 150, 153, 150], 950, 0],
    ["six reversals make two pets", [150, 160, 150, 160, 150, 160, 150, 160], 100, 2],
  ])("%s", async (_, xs, gap, pets) => {
    const f = pointerFixture();
    f.interaction.start();
    await rub(f, xs, gap);
    expect(f.only("onPet")).toHaveLength(pets);
    expect(messagesAt(f.log, "debug").filter((m) => m === "PETTING")).toHaveLength(pets);
  });

  it("starts over when the cursor leaves the hitbox", async () => {
    const f = pointerFixture();
    f.interaction.start();
    await rub(f, [150, 160, 150, 160]);
    f.moveTo(OUTSIDE_FAR);
    await rub(f, [150, 160]);
    expect(f.only("onPet")).toEqual([]);
  });
});

describe("dragging", () => {
  it("moves the character by the cursor minus the press offset and ends near", async () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.handlePointerDown(LEFT, { x: 150, y: 150 }, { x: 120, y: 90 });
    expect(f.interaction.isDragging).toBe(true);
    expect(f.interaction.trackerMode).toBe("drag");
    f.moveTo({ x: 400, y: 50 });
    f.interaction.handlePointerUp(true);
    expect(f.interaction.isDragging).toBe(false);
    expect(f.interaction.trackerMode).toBe("near");
    expect(f.only("onDragStart", "onDrag", "onDragEnd")).toEqual([
      ["onDragStart", { x: 120, y: 90 }],
      ["onDrag", { x: 370, y: -10 }],
      ["onDragEnd"],
    ]);
    expect(messagesAt(f.log, "info")).toEqual(["DRAG_START", "DRAG_END"]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.only("onClick")).toEqual([]);
  });

  it("keeps the pointer captured and hover and petting quiet while the cursor runs ahead", async () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.handlePointerDown(LEFT, INSIDE, { x: 100, y: 100 });
    for (const x of [150, 600, 150, 600, 150, 600]) f.moveTo({ x, y: 150 });
    await vi.advanceTimersByTimeAsync(3000);
    await settle();
    expect(f.shellCalls).toEqual([true, false]);
    expect(f.only("onPet", "onHoverLinger", "onProximityChange")).toEqual([
      ["onProximityChange", true, INSIDE],
    ]);
  });

  it("asks the core for reports every 120 ms far, 33 ms near, 16 ms while dragging, and follows them", () => {
    // Physical pixels at scale 2.
    const f = pointerFixture((p) => ({ x: p.x / 2, y: p.y / 2 }));
    f.interaction.start();
    f.report({ x: 300, y: 300 });
    f.interaction.handlePointerDown(LEFT, INSIDE, { x: 120, y: 120 });
    f.report({ x: 320, y: 300 });
    f.interaction.handlePointerUp(true);
    f.report({ x: 2000, y: 1800 });
    f.interaction.stop();
    expect(f.watchCalls).toEqual([120, 33, 16, 33, 120, 0]);
    expect(f.only("onDrag")).toEqual([["onDrag", { x: 130, y: 120 }]]);
    // Stopped: a late report changes nothing.
    f.report({ x: 300, y: 300 });
    expect(f.only("onCursorMoved")).toHaveLength(3);
  });

  it("judges a resting cursor again when the character moves under it, without counting a move", () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo({ x: 500, y: 150 });
    expect(f.shellCalls).toEqual([true]);
    f.hitbox = { x: 450, y: 100, width: 100, height: 100 };
    f.interaction.recheckHitbox();
    expect(f.shellCalls).toEqual([true, false]);
    expect(f.interaction.trackerMode).toBe("near");
    expect(f.only("onCursorMoved")).toHaveLength(1);
  });

  it("stops at the edge of the work area when dragged toward it", () => {
    const f = pointerFixture();
    // A 100 px character on a 1000 × 600 work area: x runs 0 .. 900, the floor is y 500.
    const boundaries = new Boundaries(
      { x: 0, y: 0, width: 1000, height: 600 },
      { width: 100, height: 100 },
    );
    const movement = new Movement(
      boundaries,
      { x: 100, y: 500 },
      { walkSpeed: 70 },
      recordingLogger(),
    );
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.handlePointerDown(LEFT, { x: 150, y: 520 }, movement.getSnapshot().position);
    movement.hold();
    const path: number[] = [];
    for (const x of [500, 900, 1300, 1700]) {
      f.moveTo({ x, y: 0 });
      const [, position] = f.only("onDrag").at(-1)!;
      movement.setPosition(position as Point, "held");
      path.push(movement.getSnapshot().position.x);
    }
    expect(path).toEqual([450, 850, 900, 900]);
    expect(movement.getSnapshot().position.y).toBe(0);
    expect(movement.getSnapshot().mode).toBe("held");
  });

  it("switching reactions off mid-drag ends the drag, so the character is not left held", () => {
    const f = pointerFixture();
    f.interaction.start();
    f.moveTo(INSIDE);
    f.interaction.handlePointerDown(LEFT, INSIDE, { x: 100, y: 100 });
    f.interaction.setConfig(REACTIONS_OFF);
    expect(f.interaction.isDragging).toBe(false);
    expect(f.only("onDragStart", "onDragEnd").map(([name]) => name)).toEqual([
      "onDragStart",
      "onDragEnd",
    ]);
    expect(f.interaction.trackerMode).toBe("far");
  });
});
