// Test support: everything the companion controller talks to, in memory. Monitors and
// the window are in physical pixels like the real core's; the character pack is the
// real built-in one read from assets/; the database is real SQLite.
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";

import type { UserAvatarRecord } from "../../shared/avatars/avatar-catalogue";
import type { PosePackRecord } from "../../shared/characters/load-character";
import type { Monitor, PhysicalPosition, PhysicalSize } from "../../shared/bridge";
import type { LogScope, PageLogger } from "../../shared/logger";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import { recordingLogger, type RecordingLogger } from "../../shared/testing/recording-logger";
import type { NextDue, TickListener } from "../engine/frame-clock";
import type { ControllerDeps, TickSource } from "../controller/controller-deps";
import type { CharacterDrawing } from "../controller/character-painter";

const ASSETS = fileURLToPath(new URL("../../../assets", import.meta.url));

export function monitor(
  name: string,
  x: number,
  y: number,
  width: number,
  height: number,
  scale = 1,
  taskbar = 0,
): Monitor {
  return {
    name,
    position: { x, y },
    size: { width, height },
    workArea: { position: { x, y }, size: { width, height: height - taskbar } },
    scaleFactor: scale,
  };
}

/** A frame clock stepped by hand; it records what the controller asks of a real one. */
export class ManualClock implements TickSource {
  readonly listeners = new Set<TickListener>();
  readonly dues = new Set<NextDue>();
  maxFps = 60;
  paused = false;
  /** Wakes asked for since the test last cleared it. */
  wakes = 0;
  subscribe(listener: TickListener, nextDue?: NextDue) {
    this.listeners.add(listener);
    if (nextDue) this.dues.add(nextDue);
    return () => {
      this.listeners.delete(listener);
      if (nextDue) this.dues.delete(nextDue);
    };
  }
  wake() {
    this.wakes += 1;
  }
  /** The earliest next due moment the subscribers ask for, in seconds. */
  nextDue(): number {
    return Math.min(...[...this.dues].map((due) => due()));
  }
  setMaxFps(fps: number) {
    this.maxFps = fps;
  }
  setPaused(paused: boolean) {
    this.paused = paused;
  }
  tick(seconds: number) {
    if (this.paused) return;
    for (const listener of [...this.listeners]) listener(seconds);
  }
  /** Ticks at 60 Hz for the given time. */
  run(seconds: number) {
    for (let t = 0; t < seconds - 1e-9; t += 1 / 60) this.tick(1 / 60);
  }
}

export interface FakeHost {
  readonly deps: ControllerDeps;
  readonly clock: ManualClock;
  readonly db: TestDatabase;
  readonly logs: Map<LogScope, RecordingLogger>;
  readonly windowCalls: Array<{ op: string; args: unknown[] }>;
  readonly emitted: Array<{ event: string; payload: unknown }>;
  readonly commands: string[];
  /** Every list sent to `window|draw_characters`, in order. */
  readonly drawn: CharacterDrawing[][];
  /** The whole arguments of each of those calls (bubble and window size included). */
  readonly drawCalls: Array<Record<string, unknown>>;
  /** Sound URLs in the order they were played. */
  readonly sounds: string[];
  /** What the core's `list_user_avatars` and `list_avatar_poses` answer; other commands are unknown to it. */
  userAvatars: UserAvatarRecord[];
  /** Answers other commands: a value (or promise) answers, undefined leaves them unknown. */
  answer: (command: string, args: Record<string, unknown>) => unknown;
  posePacks: PosePackRecord[];
  monitors: Monitor[];
  primary: Monitor | null;
  windowPosition: PhysicalPosition;
  windowSize: PhysicalSize;
  cursor: PhysicalPosition;
  /** When the display server last saw input (wall-clock ms), for `input_idle_seconds`; null: it cannot tell. */
  lastInput: number | null;
  /** The interval the page last asked the core to watch the cursor at; 0: not watching. */
  cursorWatchMs: number;
  /** Whether the page asked the core to report fullscreen windows. */
  fullscreenWatch: boolean;
  now: number;
  /** Wall-clock time the monotonic clock did not see (the machine was suspended). */
  asleepMs: number;
  random: () => number;
  /** Runs every interval timer callback once (layout polls, click and reminder timers). */
  fireIntervals(): void;
  /** The user moves the pointer: the core reports it to a watching page, as it would. */
  moveCursor(to: PhysicalPosition): void;
  /** Sends an event as the core or the other page would. */
  deliver(event: string, payload: unknown): void;
  /** Lets pending promises settle. */
  settle(): Promise<void>;
}

export function fakeHost(
  options: { monitors?: Monitor[]; window?: PhysicalPosition } = {},
): FakeHost {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const intervals = new Map<number, () => void>();
  let nextInterval = 1;
  const db = openTestDatabase();
  const logs = new Map<LogScope, RecordingLogger>();
  const clock = new ManualClock();
  const host: FakeHost = {
    clock,
    db,
    logs,
    windowCalls: [],
    emitted: [],
    commands: [],
    drawn: [],
    drawCalls: [],
    sounds: [],
    userAvatars: [],
    answer: () => undefined,
    posePacks: [],
    monitors: options.monitors ?? [monitor("Screen", 0, 0, 1920, 1080, 1, 40)],
    primary: null,
    windowPosition: options.window ?? { x: 912, y: 492 },
    windowSize: { width: 96, height: 96 },
    cursor: { x: 5, y: 5 },
    // Nobody has touched a key for a day: the cursor decides, as where the server cannot tell.
    lastInput: Date.UTC(2026, 11, 13, 9, 0, 0),
    cursorWatchMs: 0,
    fullscreenWatch: false,
    now: Date.UTC(2026, 11, 14, 9, 0, 0),
    asleepMs: 0,
    random: () => 0.5,
    fireIntervals: () => [...intervals.values()].forEach((f) => f()),
    deliver: (event, payload) => listeners.get(event)?.forEach((h) => h(payload)),
    moveCursor: (to) => {
      const moved = to.x !== host.cursor.x || to.y !== host.cursor.y;
      host.cursor = { ...to };
      if (moved && host.cursorWatchMs > 0) host.deliver("cursor:moved", { ...to });
    },
    settle: async () => {
      for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
    },
    deps: undefined as unknown as ControllerDeps,
  };
  host.primary = host.monitors[0] ?? null;
  const logger = (scope: LogScope): PageLogger => {
    let log = logs.get(scope);
    if (!log) logs.set(scope, (log = recordingLogger()));
    return log;
  };
  const record = (op: string, ...args: unknown[]) => {
    host.windowCalls.push({ op, args });
    return Promise.resolve();
  };
  (host as { deps: ControllerDeps }).deps = {
    bridge: {
      invoke: async <T>(command: string, args: Record<string, unknown> = {}) => {
        host.commands.push(command);
        if (command === "window|draw_characters") {
          host.drawn.push(structuredClone(args.characters as CharacterDrawing[]));
          host.drawCalls.push(structuredClone(args));
          return null as T;
        }
        const answer = host.answer(command, args);
        if (answer !== undefined) return (await Promise.resolve(answer)) as T;
        if (command === "list_user_avatars") return structuredClone(host.userAvatars) as T;
        if (command === "watch_desktop_quiet") return { doNotDisturb: false, inCall: false } as T;
        if (command === "monitor|watch_fullscreen") {
          host.fullscreenWatch = args.enabled === true;
          return null as T;
        }
        if (command === "input_idle_seconds")
          return (host.lastInput === null ? null : (host.now - host.lastInput) / 1000) as T;
        if (command === "list_avatar_poses" && host.posePacks.length > 0)
          return structuredClone(host.posePacks) as T;
        throw `unknown command \`${command}\``;
        return undefined as T;
      },
      listen: (event, handler) => {
        let set = listeners.get(event);
        if (!set) listeners.set(event, (set = new Set()));
        set.add(handler as (p: unknown) => void);
        return () => set.delete(handler as (p: unknown) => void);
      },
      emit: async (event, payload) => {
        host.emitted.push({ event, payload });
        listeners.get(event)?.forEach((h) => h(payload));
      },
      window: {
        label: "companion",
        setSize: (w, h) => {
          host.windowSize = { width: w, height: h };
          return record("setSize", w, h);
        },
        setPosition: (x, y) => {
          host.windowPosition = { x, y };
          return record("setPosition", x, y);
        },
        setIgnoreCursorEvents: (ignore) => record("setIgnoreCursorEvents", ignore),
        outerPosition: async () => host.windowPosition,
        outerSize: async () => host.windowSize,
        innerSize: async () => host.windowSize,
        scaleFactor: async () => host.monitors[0]?.scaleFactor ?? 1,
        isVisible: async () => true,
        show: () => record("show"),
        hide: () => record("hide"),
        setFocus: () => record("setFocus"),
        setAlwaysOnTop: (v) => record("setAlwaysOnTop", v),
        unminimize: () => record("unminimize"),
        onFocusChanged: () => () => undefined,
      },
      monitors: async () => host.monitors,
      primaryMonitor: async () => host.primary,
      cursorPosition: async () => host.cursor,
      watchCursor: async (intervalMs) => {
        const starting = host.cursorWatchMs === 0 && intervalMs > 0;
        host.cursorWatchMs = intervalMs;
        // Like the core, a new watch starts with where the cursor is.
        if (starting)
          queueMicrotask(() => {
            if (host.cursorWatchMs > 0) host.deliver("cursor:moved", { ...host.cursor });
          });
      },
    },
    now: () => host.now,
    // Follows the wall clock, except across a suspend.
    monotonic: () => host.now - host.asleepMs,
    random: () => host.random(),
    delay: async () => undefined,
    timer: {
      setInterval: (cb) => {
        const id = nextInterval++;
        intervals.set(id, cb);
        return id;
      },
      clearInterval: (id) => intervals.delete(id),
    },
    clock,
    decode: async (url) => url,
    sound: async (url) => ({
      play: () => {
        host.sounds.push(url);
      },
      stop: () => undefined,
    }),
    fetch: async (url) => {
      try {
        const text = await readFile(ASSETS + url, "utf8");
        return { ok: true, status: 200, statusText: "OK", text: async () => text };
      } catch {
        return { ok: false, status: 404, statusText: "Not Found", text: async () => "" };
      }
    },
    database: db.source,
    logger,
  };
  return host;
}
