import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { EventHandler } from "../bridge";
import type { SqlExecutor, SqlStatement } from "../db/connection";
import { recordingLogger, type RecordingLogger } from "../testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../testing/sqlite-database";
import { DEFAULT_SETTINGS, normalizeSettings, type Settings } from "./settings-model";
import { SETTINGS_CHANGED_EVENT, SettingsStore, type SettingsEvents } from "./settings-store";

/** The core's event facility in small: every emit is recorded and reaches every listener. */
class FakeEventBus implements SettingsEvents {
  readonly emitted: unknown[] = [];
  emitError: unknown = null;
  private readonly handlers = new Map<string, Set<EventHandler>>();

  listen<T>(event: string, handler: EventHandler<T>) {
    const set = this.handlers.get(event) ?? new Set();
    this.handlers.set(event, set);
    set.add(handler as EventHandler);
    return () => void set.delete(handler as EventHandler);
  }

  async emit(event: string, payload?: unknown) {
    if (this.emitError !== null) throw this.emitError;
    this.emitted.push(payload);
    this.deliver(event, payload);
  }

  /** A broadcast as another page would send it. */
  deliver(event: string, payload: unknown) {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string) {
    return this.handlers.get(event)?.size ?? 0;
  }
}

/**
 * Holds every statement on the settings table until the test lets it through, so
 * the order in which writes land is decided by the store, not by timing.
 */
class GatedExecutor implements SqlExecutor {
  readonly held: (() => void)[] = [];
  failWhen: RegExp | null = null;
  constructor(private readonly inner: SqlExecutor) {}

  select<T>(query: string, values?: readonly unknown[]) {
    return this.inner.select<T>(query, values);
  }

  async execute(query: string, values?: readonly unknown[]) {
    await new Promise<void>((resolve) => this.held.push(resolve));
    if (this.failWhen?.test(query)) throw "database is locked";
    return this.inner.execute(query, values);
  }

  batch(statements: readonly SqlStatement[]) {
    return this.inner.batch(statements);
  }

  /** Lets held statements run, one at a time, until nothing more is queued. */
  async drain() {
    for (;;) {
      await settle();
      const next = this.held.shift();
      if (!next) return;
      next();
    }
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let db: TestDatabase;
let gate: GatedExecutor;
let bus: FakeEventBus;
let logger: RecordingLogger;

const storedSettings = () => {
  const row = db.raw.prepare("SELECT value FROM settings WHERE key = 'settings'").get() as
    { value: string } | undefined;
  return row ? (JSON.parse(row.value) as Settings) : null;
};
const openStore = () => SettingsStore.open({ database: async () => gate, events: bus, logger });

beforeEach(() => {
  db = openTestDatabase();
  gate = new GatedExecutor(db.executor);
  bus = new FakeEventBus();
  logger = recordingLogger();
});
afterEach(() => db.close());

describe("SettingsStore.open", () => {
  it.each<[string, string | null, { level: string; message: string }]>([
    ["no stored row", null, { level: "info", message: "No saved settings; using defaults" }],
    [
      "stored text that is not JSON",
      "{oops",
      { level: "error", message: "Saved settings were not valid JSON; using defaults" },
    ],
  ])("starts from the defaults with %s, and says so", async (_, text, line) => {
    if (text !== null) db.raw.prepare("INSERT INTO settings VALUES ('settings', ?)").run(text);
    const store = await openStore();
    expect(store.current).toEqual(DEFAULT_SETTINGS);
    expect(logger.lines).toMatchObject([line]);
  });

  it("loads the stored settings normalised", async () => {
    db.raw
      .prepare("INSERT INTO settings VALUES ('settings', ?)")
      .run(JSON.stringify({ character: { scale: 10 } }));
    const store = await openStore();
    expect(store.current.character.scale).toBe(3);
  });

  it("rejects when it cannot listen for broadcasts or reach the database", async () => {
    bus.listen = () => {
      throw "no event channel";
    };
    await expect(openStore()).rejects.toBe("no event channel");
    const noDatabase = SettingsStore.open({
      database: () => Promise.reject("unable to open database file"),
      events: new FakeEventBus(),
      logger,
    });
    await expect(noDatabase).rejects.toBe("unable to open database file");
  });
});

describe("SettingsStore.update", () => {
  it("applies a merged patch at once, then writes and broadcasts it", async () => {
    const store = await openStore();
    const seen: Settings[] = [];
    store.subscribe((s) => seen.push(s));

    const written = store.update({ general: { soundEnabled: false }, character: { scale: 10 } });
    const expected = normalizeSettings({
      general: { soundEnabled: false },
      character: { scale: 3 },
    });
    // Before the write has even started the page already shows the change.
    expect(store.current).toEqual(expected);
    expect(seen).toEqual([expected]);
    expect(storedSettings()).toBeNull();

    await gate.drain();
    await expect(written).resolves.toBe(true);
    expect(storedSettings()).toEqual(expected);
    expect(bus.emitted).toEqual([expected]);
    // Its own broadcast comes back to this page too, and is recognised and dropped.
    expect(seen).toEqual([expected]);
  });

  it("writes rapid updates one after another in call order", async () => {
    const store = await openStore();
    const a = store.update({ character: { scale: 2 } });
    const b = store.update({ general: { soundEnabled: false } });
    // B does not start while A is still being written.
    await settle();
    expect(gate.held).toHaveLength(1);

    await gate.drain();
    await expect(Promise.all([a, b])).resolves.toEqual([true, true]);
    const settingsA = normalizeSettings({ character: { scale: 2 } });
    const settingsB = normalizeSettings({
      character: { scale: 2 },
      general: { soundEnabled: false },
    });
    expect(bus.emitted).toEqual([settingsA, settingsB]);
    expect(storedSettings()).toEqual(settingsB);
  });

  it("does not take a newer change back when its own earlier broadcast returns", async () => {
    const store = await openStore();
    void store.update({ character: { scale: 2 } });
    void store.update({ general: { soundEnabled: false } });
    // The first write lands and its broadcast comes back to this page while the second
    // is still queued.
    await settle();
    gate.held.shift()!();
    await settle();
    expect(bus.emitted).toHaveLength(1);
    expect(store.current.general.soundEnabled).toBe(false);

    void store.update({ display: { mode: "roam" } });
    await gate.drain();
    await store.dispose();
    const expected = normalizeSettings({
      character: { scale: 2 },
      general: { soundEnabled: false },
      display: { mode: "roam" },
    });
    expect(store.current).toEqual(expected);
    expect(storedSettings()).toEqual(expected);
  });

  it("logs a failed write, does not broadcast it, and carries on with the next", async () => {
    const store = await openStore();
    gate.failWhen = /INSERT INTO settings/;
    const failed = store.update({ advanced: { debugMode: true } });
    await gate.drain();
    await expect(failed).resolves.toBe(false);
    expect(store.current.advanced.debugMode).toBe(true);
    expect(bus.emitted).toEqual([]);
    expect(storedSettings()).toBeNull();
    expect(logger.lines.at(-1)).toEqual({
      level: "error",
      message: "Failed to save settings",
      detail: "database is locked",
    });

    gate.failWhen = null;
    const next = store.update({ advanced: { maxFps: 30 } });
    await gate.drain();
    await expect(next).resolves.toBe(true);
    expect(storedSettings()?.advanced).toEqual({ debugMode: true, maxFps: 30 });
  });

  it("still resolves true when only the broadcast fails", async () => {
    const store = await openStore();
    bus.emitError = "no windows";
    const written = store.update({ ai: { enabled: true } });
    await gate.drain();
    await expect(written).resolves.toBe(true);
    expect(storedSettings()?.ai.enabled).toBe(true);
    expect(logger.lines.at(-1)).toEqual({
      level: "error",
      message: "Failed to save settings",
      detail: "no windows",
    });
  });

  it("keeps calling the other listeners when one throws", async () => {
    const store = await openStore();
    const seen: boolean[] = [];
    store.subscribe(() => {
      throw new Error("view gone");
    });
    store.subscribe((s) => seen.push(s.general.soundEnabled));
    const written = store.update({ general: { soundEnabled: false } });
    await gate.drain();
    await expect(written).resolves.toBe(true);
    expect(seen[0]).toBe(false);
    expect(logger.lines).toContainEqual(
      expect.objectContaining({ level: "error", message: "A settings listener failed" }),
    );
  });
});

describe("SettingsStore.resetToDefaults", () => {
  it("is not undone by writes that were still queued", async () => {
    const position = JSON.stringify({ displayId: "DP-1", x: 1, y: 2 });
    db.raw.prepare("INSERT INTO settings VALUES ('lastPosition', ?)").run(position);
    const store = await openStore();
    // A is being written and B waits behind it when the reset comes.
    const pending = [
      store.update({ character: { scale: 2 } }),
      store.update({ advanced: { maxFps: 30 } }),
    ];
    const reset = store.resetToDefaults();
    expect(store.current).toEqual(DEFAULT_SETTINGS);

    await gate.drain();
    await expect(Promise.all(pending)).resolves.toEqual([true, true]);
    await expect(reset).resolves.toBeUndefined();
    expect(db.raw.prepare("SELECT key FROM settings").all()).toEqual([]);
    expect(bus.emitted.at(-1)).toEqual(DEFAULT_SETTINGS);
    expect(store.current).toEqual(DEFAULT_SETTINGS);
    expect(logger.lines.at(-1)).toEqual({ level: "info", message: "All settings cleared" });

    const reopened = await openStore();
    expect(reopened.current).toEqual(DEFAULT_SETTINGS);
  });

  it("lets an update made right after it build on the defaults", async () => {
    const store = await openStore();
    void store.update({ character: { scale: 2 } });
    void store.resetToDefaults();
    const after = store.update({ general: { soundEnabled: false } });
    await gate.drain();
    await after;
    expect(storedSettings()).toEqual(normalizeSettings({ general: { soundEnabled: false } }));
  });

  it("rejects to the caller when clearing fails, without stalling later writes", async () => {
    const store = await openStore();
    gate.failWhen = /DELETE FROM settings/;
    const reset = store.resetToDefaults();
    const next = store.update({ duo: { enabled: true } });
    await gate.drain();
    await expect(reset).rejects.toBe("database is locked");
    await expect(next).resolves.toBe(true);
    expect(storedSettings()?.duo.enabled).toBe(true);
  });
});

describe("broadcasts and disposal", () => {
  it("normalises and applies settings received from another page, writing nothing", async () => {
    const store = await openStore();
    const seen: Settings[] = [];
    store.subscribe((s) => seen.push(s));

    bus.deliver(SETTINGS_CHANGED_EVENT, {
      character: { scale: 10, extra: 1 },
      display: { mode: "roam" },
    });
    const expected = normalizeSettings({ character: { scale: 3 }, display: { mode: "roam" } });
    expect(store.current).toEqual(expected);
    expect(seen).toEqual([expected]);
    await settle();
    expect(gate.held).toEqual([]);
    expect(storedSettings()).toBeNull();
  });

  it("stops listening, forgets listeners and waits for the pending write", async () => {
    const store = await openStore();
    const seen: Settings[] = [];
    store.subscribe((s) => seen.push(s));
    void store.update({ character: { scale: 2 } });

    let disposed = false;
    const disposing = store.dispose().then(() => (disposed = true));
    expect(bus.listenerCount(SETTINGS_CHANGED_EVENT)).toBe(0);
    await settle();
    expect(disposed).toBe(false);

    await gate.drain();
    await disposing;
    expect(storedSettings()?.character.scale).toBe(2);
    const before = store.current;
    bus.deliver(SETTINGS_CHANGED_EVENT, { character: { scale: 3 } });
    expect(store.current).toBe(before);
    expect(seen).toHaveLength(1);
  });

  it("unsubscribe stops one listener only", async () => {
    const store = await openStore();
    const first: number[] = [];
    const second: number[] = [];
    const off = store.subscribe((s) => first.push(s.character.scale));
    store.subscribe((s) => second.push(s.character.scale));
    bus.deliver(SETTINGS_CHANGED_EVENT, { character: { scale: 2 } });
    off();
    bus.deliver(SETTINGS_CHANGED_EVENT, { character: { scale: 3 } });
    expect([first, second]).toEqual([[2], [2, 3]]);
  });
});
