// Test support for the pointer modules: one-shot timers on Vitest's fake timers, a shell
// window that records click-through calls, and a pointer interaction whose events are
// recorded in the order they happen.
import type { Point, Rect } from "../../shared/geometry";
import {
  recordingLogger,
  type LoggedLevel,
  type RecordingLogger,
} from "../../shared/testing/recording-logger";
import type { TimeoutTimer } from "../engine/cursor-tracker";
import {
  EMPTY_HITBOX,
  PointerInteraction,
  type PointerEvents,
} from "../engine/pointer-interaction";
import { ClickThroughSwitch } from "../engine/window-positioner";

/** Timeouts on whatever `setTimeout` is current: call after `vi.useFakeTimers()`. */
export function fakeTimeouts(): TimeoutTimer & { readonly open: number } {
  const handles = new Map<number, ReturnType<typeof setTimeout>>();
  let next = 1;
  return {
    get open() {
      return handles.size;
    },
    setTimeout: (callback, ms) => {
      const id = next++;
      handles.set(
        id,
        setTimeout(() => {
          handles.delete(id);
          callback();
        }, ms),
      );
      return id;
    },
    clearTimeout: (id) => {
      clearTimeout(handles.get(id));
      handles.delete(id);
    },
  };
}

/** The messages logged at one level, in order. */
export const messagesAt = (log: RecordingLogger, level: LoggedLevel): string[] =>
  log.lines.filter((line) => line.level === level).map((line) => line.message);

export type RecordedEvent = [keyof PointerEvents, ...unknown[]];

const EVENT_NAMES: (keyof PointerEvents)[] = [
  "onClick",
  "onDoubleClick",
  "onRightClick",
  "onDragStart",
  "onDrag",
  "onDragEnd",
  "onProximityChange",
  "onCursorMoved",
  "onHoverLinger",
  "onPet",
  "onPokeBurst",
];

/** Every event in order, as [name, ...arguments]; `listener` sees each as it happens. */
export function recordedEvents(listener?: (event: RecordedEvent) => void): {
  events: PointerEvents;
  log: RecordedEvent[];
} {
  const log: RecordedEvent[] = [];
  const events = Object.fromEntries(
    EVENT_NAMES.map((name) => [
      name,
      (...args: unknown[]) => {
        const event: RecordedEvent = [name, ...args];
        log.push(event);
        listener?.(event);
      },
    ]),
  ) as unknown as PointerEvents;
  return { events, log };
}

// A 100 × 100 hitbox with its top-left corner at (100, 100).
export const HITBOX: Rect = { x: 100, y: 100, width: 100, height: 100 };
export const INSIDE: Point = { x: 150, y: 150 };
export const OUTSIDE_FAR: Point = { x: 1000, y: 900 };

export interface PointerFixture {
  readonly interaction: PointerInteraction;
  readonly log: RecordingLogger;
  readonly appLog: RecordingLogger;
  /** Every setIgnoreCursorEvents the shell received. */
  readonly shellCalls: boolean[];
  readonly clickThrough: ClickThroughSwitch;
  readonly recorded: RecordedEvent[];
  hitbox: Rect;
  /** The bubble's buttons on screen; none unless a test sets them. */
  buttons: Rect;
  /** Where the shell says the cursor is, in physical pixels. */
  cursor: Point;
  /** Every interval the page asked the core to watch the cursor at, in order (0: stop). */
  readonly watchCalls: number[];
  /** Puts the shell's cursor there and hands the position on at once, as a report would. */
  moveTo(point: Point): void;
  /** The core's `cursor:moved` event, as it arrives at the page (physical pixels). */
  report(payload: unknown): void;
  /** The recorded events of some kinds, in order. */
  only(...names: (keyof PointerEvents)[]): RecordedEvent[];
}

/** Needs `vi.useFakeTimers()`; the clock is Vitest's fake `Date.now`. */
export function pointerFixture(
  toLogical: (p: Point) => Point = (p) => ({ ...p }),
  listener?: (event: RecordedEvent) => void,
): PointerFixture {
  const log = recordingLogger();
  const appLog = recordingLogger();
  const shellCalls: boolean[] = [];
  const clickThrough = new ClickThroughSwitch(
    {
      setIgnoreCursorEvents: async (ignore: boolean) => {
        shellCalls.push(ignore);
      },
    },
    log,
  );
  const { events, log: recorded } = recordedEvents(listener);
  const fixture = {
    hitbox: HITBOX,
    buttons: EMPTY_HITBOX,
    cursor: OUTSIDE_FAR,
  } as PointerFixture;
  const watchCalls: number[] = [];
  const handlers = new Set<(payload: unknown) => void>();
  const interaction = new PointerInteraction({
    hitbox: () => fixture.hitbox,
    buttons: () => fixture.buttons,
    toLogical,
    watchCursor: async (intervalMs) => {
      watchCalls.push(intervalMs);
    },
    listenCursor: (handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    clickThrough,
    timer: fakeTimeouts(),
    now: () => Date.now(),
    log,
    appLog,
    events,
  });
  return Object.assign(fixture, {
    interaction,
    log,
    appLog,
    shellCalls,
    clickThrough,
    recorded,
    watchCalls,
    moveTo: (point: Point) => {
      fixture.cursor = point;
      interaction.updateCursor(point);
    },
    report: (payload: unknown) => {
      for (const handler of [...handlers]) handler(payload);
    },
    only: (...names: (keyof PointerEvents)[]) => recorded.filter(([name]) => names.includes(name)),
  });
}
