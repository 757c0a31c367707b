// The only module that touches the native command channel (a web view's message handler,
// or the script host's `pimbletHost` when the companion runs without a web view). Everything else takes a
// `Bridge` (or a part of it) as a dependency, so tests can hand in a fake.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export type Unlisten = () => void;
export type EventHandler<T = unknown> = (payload: T) => void;

export interface WindowHandle {
  readonly label: string;
  setSize(width: number, height: number): Promise<void>;
  setPosition(x: number, y: number): Promise<void>;
  setIgnoreCursorEvents(ignore: boolean): Promise<void>;
  outerPosition(): Promise<PhysicalPosition>;
  outerSize(): Promise<PhysicalSize>;
  innerSize(): Promise<PhysicalSize>;
  scaleFactor(): Promise<number>;
  isVisible(): Promise<boolean>;
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  setAlwaysOnTop(onTop: boolean): Promise<void>;
  unminimize(): Promise<void>;
  /** Focus changes of this window; the settings page uses them. */
  onFocusChanged(handler: EventHandler<boolean>): Unlisten;
}

/** Operations of the shell itself: windows, monitors, events, the database, the log, autostart. */
export type ShellOperation =
  | "window|outer_position"
  | "window|inner_position"
  | "window|outer_size"
  | "window|inner_size"
  | "window|scale_factor"
  | "window|is_visible"
  | "window|is_focused"
  | "window|is_minimized"
  | "window|title"
  | "window|show"
  | "window|hide"
  | "window|unminimize"
  | "window|set_focus"
  | "window|set_focusable"
  | "window|set_always_on_top"
  | "window|set_ignore_cursor_events"
  | "window|set_position"
  | "window|set_size"
  | "window|set_resizable"
  | "window|draw_characters"
  | "monitor|available"
  | "monitor|primary"
  | "monitor|cursor_position"
  | "monitor|watch_cursor"
  | "monitor|watch_fullscreen"
  | "event|emit"
  | "event|emit_to"
  | "sql|load"
  | "sql|select"
  | "sql|execute"
  | "sql|batch"
  | "sql|close"
  | "sql|notices"
  | "log|log"
  | "autostart|is_enabled"
  | "autostart|enable"
  | "autostart|disable";

/** The application's own commands. */
export type AppCommand =
  | "app_info"
  | "open_settings"
  | "open_project_page"
  | "check_for_update"
  | "get_active_window"
  | "get_activity_apps"
  | "get_ai_key_status"
  | "save_ai_api_key"
  | "clear_ai_key"
  | "get_ai_daily_usage"
  | "generate_activity_comment"
  | "test_ai_connection"
  | "input_idle_seconds"
  | "save_user_avatar"
  | "list_user_avatars"
  | "delete_user_avatar"
  | "list_avatar_poses"
  | "save_avatar_poses"
  | "delete_avatar_poses"
  | "save_download"
  | "set_tray_pause"
  | "control_reply"
  | "read_pet_pack"
  | "watch_desktop_quiet"
  | "play_sound"
  | "probe_frames";

/** Every name a page may send; a misspelt command does not compile. */
export type CommandName = ShellOperation | AppCommand;

export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";

export interface Bridge {
  invoke<T = unknown>(command: CommandName, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Unlisten;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(windowLabel: string, event: string, payload?: unknown): Promise<void>;
  readonly window: WindowHandle;
  monitors(): Promise<Monitor[]>;
  primaryMonitor(): Promise<Monitor | null>;
  cursorPosition(): Promise<PhysicalPosition>;
  /**
   * The companion page only: the core sends `cursor:moved` {x, y} (physical) when the
   * cursor moved, at most once per `intervalMs` (16..1000); 0 stops.
   */
  watchCursor(intervalMs: number): Promise<void>;
  log(level: LogLevel, message: string, location?: string): Promise<void>;
}

// --- the native side ---------------------------------------------------------------

/**
 * What the core's script host installs when the companion runs as a script without a web
 * view: commands resolve with their value and reject with the refusal text; every event
 * for the companion goes to the one function given to `onEvent`.
 */
export interface PimbletHost {
  readonly label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  onEvent(handler: (name: string, payload: unknown) => void): void;
}

interface NativeHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}
interface NativeEvents {
  listeners: Map<string, Set<EventHandler>>;
  label: string;
}
/** The globals either transport leaves; read through `globalThis`, which is `window` in a page. */
interface PageGlobals {
  pimbletHost?: PimbletHost;
  webkit?: { messageHandlers?: Record<string, NativeHandler> };
  __pimblet?: NativeEvents;
  location?: { pathname: string };
}

/** How a command reaches the core and how its events come back. */
interface Transport {
  /** Resolves with the command's value; rejects with whatever the channel rejected with. */
  post(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listeners(): Map<string, Set<EventHandler>>;
  label(): string;
  /** Where a log line comes from when its caller does not say. */
  location(): string;
}

const page = () => globalThis as unknown as PageGlobals;

const LOG_LEVELS: Record<LogLevel, number> = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 };

/** The deepest nesting the core accepts in a command's arguments (the object itself is 1). */
export const MAX_ARGUMENT_DEPTH = 64;
const TOO_DEEP = `invalid args: arguments may nest at most ${MAX_ARGUMENT_DEPTH} levels deep`;

/**
 * True when arrays and objects in `value` nest deeper than `limit`, `value` itself being
 * level 1. Iterative, and ends on cycles: the values it guards against are too deep to
 * recurse on.
 */
export function nestsDeeperThan(value: unknown, limit: number): boolean {
  const stack: Array<[unknown, number]> = [[value, 1]];
  for (let next = stack.pop(); next; next = stack.pop()) {
    const [item, depth] = next;
    if (item === null || typeof item !== "object") continue;
    if (depth > limit) return true;
    for (const child of Array.isArray(item) ? item : Object.values(item)) {
      if (child !== null && typeof child === "object") stack.push([child, depth + 1]);
    }
  }
  return false;
}

// The web view: a script message handler answering with JSON text, and events the core's
// document-start script dispatches to `__pimblet.listeners`.
const webViewTransport: Transport = {
  async post(cmd, args) {
    const handler = page().webkit?.messageHandlers?.pimblet;
    if (!handler) throw new Error("The native command channel is not available in this page");
    const reply = await handler.postMessage({ cmd, args });
    return typeof reply === "string" ? (JSON.parse(reply) as unknown) : reply;
  },
  listeners: () => webViewEvents().listeners,
  label: () => webViewEvents().label,
  location: () => page().location?.pathname ?? "",
};

function webViewEvents(): NativeEvents {
  // Created by the core's document-start script; a plain browser gets a private one.
  const globals = page();
  globals.__pimblet ??= { listeners: new Map(), label: "" };
  return globals.__pimblet;
}

// The script host: values both ways, and one event function for the whole page. The
// listeners live in `__pimblet.listeners` as in a web view, so both transports look the same
// to whoever inspects the page.
let eventsHost: PimbletHost | null = null;

function hostListeners(): Map<string, Set<EventHandler>> {
  const globals = page();
  globals.__pimblet ??= { listeners: new Map(), label: "" };
  return globals.__pimblet.listeners;
}

function hostTransport(host: PimbletHost): Transport {
  return {
    post: (cmd, args) => host.invoke(cmd, args),
    listeners() {
      if (eventsHost !== host) {
        eventsHost = host;
        host.onEvent(dispatchHostEvent);
      }
      return hostListeners();
    },
    label: () => host.label,
    location: () => "companion.js",
  };
}

/** As the web view's dispatch: one handler throwing does not keep the event from the rest. */
function dispatchHostEvent(name: string, payload: unknown): void {
  const set = hostListeners().get(name);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  }
}

function transport(): Transport {
  const host = page().pimbletHost;
  return host ? hostTransport(host) : webViewTransport;
}

/** Resolves with the command's value; rejects with the core's refusal text, a string. */
async function call<T>(cmd: CommandName, args: Record<string, unknown> = {}): Promise<T> {
  // The core refuses these too, but a value nested some thousands deep takes the web
  // process down while WebKit serialises the message, before the core could answer.
  if (nestsDeeperThan(args, MAX_ARGUMENT_DEPTH)) throw TOO_DEEP;
  try {
    return (await transport().post(cmd, args)) as T;
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
}

function listen<T>(event: string, handler: EventHandler<T>): Unlisten {
  const listeners = transport().listeners();
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as EventHandler;
  set.add(h);
  return () => {
    set.delete(h);
  };
}

const nativeWindow: WindowHandle = {
  get label() {
    return transport().label();
  },
  setSize: (width, height) => call("window|set_size", { width, height }),
  setPosition: (x, y) => call("window|set_position", { x, y }),
  setIgnoreCursorEvents: (ignore) => call("window|set_ignore_cursor_events", { ignore }),
  outerPosition: () => call("window|outer_position"),
  outerSize: () => call("window|outer_size"),
  innerSize: () => call("window|inner_size"),
  scaleFactor: () => call("window|scale_factor"),
  isVisible: () => call("window|is_visible"),
  show: () => call("window|show"),
  hide: () => call("window|hide"),
  setFocus: () => call("window|set_focus"),
  setAlwaysOnTop: (onTop) => call("window|set_always_on_top", { alwaysOnTop: onTop }),
  unminimize: () => call("window|unminimize"),
  onFocusChanged: (handler) => listen<boolean>("window:focus-changed", handler),
};

export const bridge: Bridge = {
  invoke: call,
  listen,
  emit: (event, payload) => call("event|emit", { event, payload: payload ?? null }),
  emitTo: (target, event, payload) =>
    call("event|emit_to", { target, event, payload: payload ?? null }),
  window: nativeWindow,
  monitors: () => call("monitor|available"),
  primaryMonitor: () => call("monitor|primary"),
  cursorPosition: () => call("monitor|cursor_position"),
  watchCursor: (intervalMs) => call("monitor|watch_cursor", { intervalMs }),
  log: (level, message, location) =>
    call("log|log", {
      level: LOG_LEVELS[level],
      message,
      location: location ?? transport().location(),
      file: null,
      line: null,
      keyValues: null,
    }),
};
