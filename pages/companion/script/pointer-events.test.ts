import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { INSIDE, pointerFixture, type RecordedEvent } from "../testing/pointer-test-kit";
import {
  listenToPointer,
  POINTER_MOTION_EVENT,
  POINTER_PRESS_EVENT,
  POINTER_RELEASE_EVENT,
} from "./pointer-events";

type Step = [event: string, payload: unknown];

const press = (x: number, y: number, button = 0): Step => [POINTER_PRESS_EVENT, { button, x, y }];
const motion = (x: number, y: number): Step => [POINTER_MOTION_EVENT, { x, y }];
const release = (x: number, y: number, cancelled = false): Step => [
  POINTER_RELEASE_EVENT,
  { x, y, cancelled },
];

const { x, y } = INSIDE;
const CLICK = ["onDragStart", "onDragEnd", "onClick"];
const DRAG = ["onDragStart", "onDragEnd"];

describe("the core's pointer events", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<[string, Step[], string[]]>([
    ["a press and release is a click", [press(x, y), release(x, y)], CLICK],
    ["moving 4 px is still a click", [press(x, y), motion(x + 4, y - 4), release(x + 3, y)], CLICK],
    ["moving 5 px is a drag", [press(x, y), motion(x + 5, y), release(x + 5, y)], DRAG],
    ["a drag stays one when it comes back", [press(x, y), motion(x, y + 9), release(x, y)], DRAG],
    ["let go 5 px away with no motion reported", [press(x, y), release(x - 5, y)], DRAG],
    ["a cancelled release ends the drag, no click", [press(x, y), release(x, y, true)], DRAG],
    ["a release without a press does nothing", [release(x, y)], []],
    ["motion without a press does nothing", [motion(x + 50, y), release(x + 50, y)], []],
    ["a press without a position is ignored", [[POINTER_PRESS_EVENT, { button: 0 }]], []],
  ])("%s", (_name, steps, expected) => {
    const fixture = pointerFixture();
    fixture.interaction.start();
    const listeners = new Map<string, (payload: unknown) => void>();
    const stop = listenToPointer(
      {
        listen: (event, handler) => {
          listeners.set(event, handler as (payload: unknown) => void);
          return () => listeners.delete(event);
        },
      },
      fixture.interaction,
      () => ({ x: x - 64, y: y - 64 }),
    );
    for (const [event, payload] of steps) listeners.get(event)?.(payload);
    // A click is told apart from a double click only once its window has passed.
    vi.advanceTimersByTime(1000);
    const names = (events: RecordedEvent[]) => events.map(([name]) => name);
    expect(names(fixture.only("onClick", "onDragStart", "onDragEnd"))).toEqual(expected);
    stop();
    expect(listeners.size).toBe(0);
  });

  it("starts the drag from where the press was, relative to the character", () => {
    const fixture = pointerFixture();
    fixture.interaction.start();
    let onPress: ((payload: unknown) => void) | undefined;
    listenToPointer(
      {
        listen: (event, handler) => {
          if (event === POINTER_PRESS_EVENT) onPress = handler as (payload: unknown) => void;
          return () => undefined;
        },
      },
      fixture.interaction,
      () => ({ x: 100, y: 90 }),
    );
    onPress?.({ button: 0, x: 130, y: 140 });
    // The cursor's next report carries the character along at the same offset.
    fixture.moveTo({ x: 230, y: 240 });
    expect(fixture.only("onDragStart", "onDrag")).toEqual([
      ["onDragStart", { x: 100, y: 90 }],
      ["onDrag", { x: 200, y: 190 }],
    ]);
  });
});
