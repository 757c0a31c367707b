import { afterEach, describe, expect, it, vi } from "vitest";
import { SettingsRepository } from "../../shared/db/settings-repository";
import type { SavedPosition } from "../../shared/settings/settings-model";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import { sideBySide } from "../testing/display-fixtures";
import type { IntervalTimer } from "./layout-watcher";
import { oneShotTimer, PositionStore, restoreSavedPosition } from "./position-store";

const FRAME_MS = 16;

/** Repeating timers stepped by hand. */
function manualTimer() {
  let now = 0;
  let nextId = 1;
  const timers = new Map<number, { due: number; every: number; callback: () => void }>();
  const timer: IntervalTimer & { advance(ms: number): void; readonly active: number } = {
    setInterval(callback, ms) {
      timers.set(nextId, { due: now + ms, every: ms, callback });
      return nextId++;
    },
    clearInterval: (id) => void timers.delete(id),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const next = [...timers.entries()]
          .filter(([, t]) => t.due <= end)
          .sort((x, y) => x[1].due - y[1].due)[0];
        if (!next) break;
        now = next[1].due;
        next[1].due += next[1].every;
        next[1].callback();
      }
      now = end;
    },
    get active() {
      return timers.size;
    },
  };
  return timer;
}

/** Lets the chained database writes run. */
const drain = () => new Promise<void>((resolve) => setImmediate(resolve));

let db: TestDatabase | null = null;
afterEach(() => {
  db?.close();
  db = null;
});

async function setup() {
  db = openTestDatabase();
  const log = recordingLogger();
  const repository = await SettingsRepository.open(db.source, log);
  const saves = vi.spyOn(repository, "savePosition");
  const timer = manualTimer();
  const store = new PositionStore(repository, oneShotTimer(timer), log);
  /** Records the same spot every frame for `ms`, as the controller does for an idle character. */
  const standFor = (ms: number, displayId: string, x: number, y: number) => {
    for (let t = 0; t < ms; t += FRAME_MS) {
      store.record(displayId, { x, y });
      timer.advance(FRAME_MS);
    }
  };
  return { repository, saves, timer, store, log, standFor };
}

describe("remembering the position", () => {
  it("writes nothing while the character stands, and the spot once, 4 s after it walks away", async () => {
    const { repository, saves, timer, standFor } = await setup();
    standFor(60_000, "A", 300.4, 979.6);
    await drain();
    expect(saves).not.toHaveBeenCalled();

    // Walking: no more records.
    timer.advance(3999 - FRAME_MS);
    await drain();
    expect(saves).not.toHaveBeenCalled();
    timer.advance(1);
    await drain();
    expect(saves).toHaveBeenCalledTimes(1);
    expect(await repository.loadPosition()).toEqual({ displayId: "A", x: 300, y: 980 });

    timer.advance(60_000);
    await drain();
    expect(saves).toHaveBeenCalledTimes(1);
  });

  it("writes a pending spot at once on dispose and ignores records after it", async () => {
    const { repository, timer, store } = await setup();
    store.record("B", { x: 2000, y: 980 });
    await store.dispose();
    expect(await repository.loadPosition()).toEqual({ displayId: "B", x: 2000, y: 980 });
    expect(timer.active).toBe(0);

    store.record("B", { x: 100, y: 980 });
    timer.advance(10_000);
    await drain();
    expect(await repository.loadPosition()).toEqual({ displayId: "B", x: 2000, y: 980 });
  });

  it("does not let a spot passed on the way overwrite the stored one it returned to", async () => {
    const { repository, saves, timer, standFor } = await setup();
    standFor(100, "A", 300, 980);
    timer.advance(5000);
    await drain();
    // A brief stop elsewhere, then back on the stored spot for good.
    standFor(100, "A", 700, 980);
    standFor(100, "A", 300, 980);
    timer.advance(10_000);
    await drain();
    expect(saves).toHaveBeenCalledTimes(1);
    expect(await repository.loadPosition()).toEqual({ displayId: "A", x: 300, y: 980 });
  });

  it("logs a failed write and writes the spot again at its next record", async () => {
    const { repository, saves, store, log } = await setup();
    saves.mockRejectedValueOnce(new Error("disk full"));
    store.record("A", { x: 300, y: 980 });
    await store.flush();
    expect(log.messages("error")).toEqual(["Failed to save the companion position"]);
    store.record("A", { x: 300, y: 980 });
    await store.flush();
    expect(saves).toHaveBeenCalledTimes(2);
    expect(await repository.loadPosition()).toEqual({ displayId: "A", x: 300, y: 980 });
  });
});

describe("restoring the position", () => {
  const [a, b] = sideBySide();
  const size = { width: 100, height: 100 };

  async function saved(position: SavedPosition | null) {
    db = openTestDatabase();
    const log = recordingLogger();
    const repository = await SettingsRepository.open(db.source, log);
    if (position) await repository.savePosition(position);
    return { repository, log, loads: vi.spyOn(repository, "loadPosition") };
  }

  it("stays put, with a log line, when the saved display is gone", async () => {
    const { repository, log } = await saved({ displayId: "HDMI-2", x: 100, y: 980 });
    const decision = await restoreSavedPosition({
      rememberPosition: true,
      repository,
      displays: [a, b],
      size,
      log,
    });
    expect(decision).toEqual({ kind: "stay" });
    expect(log.messages("info")).toEqual(['Saved display "HDMI-2" is gone; staying put']);
  });

  it.each([
    ["a spot on the floor as it was", { x: 2500, y: 980 }, { x: 2500, y: 980 }],
    ["a spot above the floor, to fall from", { x: 2500, y: 200 }, { x: 2500, y: 200 }],
    ["a spot beyond the work area, kept inside", { x: 9000, y: 5000 }, { x: 3740, y: 980 }],
  ])("restores %s", async (_, spot, expected) => {
    const { repository, log } = await saved({ displayId: "B", ...spot });
    const decision = await restoreSavedPosition({
      rememberPosition: true,
      repository,
      displays: [a, b],
      size,
      log,
    });
    expect(decision).toEqual({ kind: "restore", display: b, position: expected });
  });

  it.each([
    ["remembering is off", false, { displayId: "B", x: 2500, y: 980 }],
    ["nothing is saved", true, null],
  ])("stays put when %s", async (_, rememberPosition, position) => {
    const { repository, log, loads } = await saved(position);
    const decision = await restoreSavedPosition({
      rememberPosition,
      repository,
      displays: [a, b],
      size,
      log,
    });
    expect(decision).toEqual({ kind: "stay" });
    expect(loads).toHaveBeenCalledTimes(rememberPosition ? 1 : 0);
    expect(log.lines).toEqual([]);
  });
});
