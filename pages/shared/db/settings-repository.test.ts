import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, normalizeSettings } from "../settings/settings-model";
import { recordingLogger, type RecordingLogger } from "../testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../testing/sqlite-database";
import { SettingsRepository } from "./settings-repository";

let db: TestDatabase;
let logger: RecordingLogger;
let repo: SettingsRepository;

const store = (key: string, value: string) =>
  db.raw.prepare("INSERT INTO settings (key, value) VALUES (?, ?)").run(key, value);
const rows = () => db.raw.prepare("SELECT key, value FROM settings ORDER BY key").all();

beforeEach(async () => {
  db = openTestDatabase();
  logger = recordingLogger();
  repo = await SettingsRepository.open(db.source, logger);
});
afterEach(() => db.close());

describe("loadSettings", () => {
  it("gives the defaults for an empty table, with an info line", async () => {
    await expect(repo.loadSettings()).resolves.toEqual(DEFAULT_SETTINGS);
    expect(logger.lines).toEqual([{ level: "info", message: "No saved settings; using defaults" }]);
  });

  it("gives the defaults for text that is not JSON, logs the parse error and keeps the row", async () => {
    store("settings", "{general:");
    await expect(repo.loadSettings()).resolves.toEqual(DEFAULT_SETTINGS);
    expect(logger.lines).toEqual([
      {
        level: "error",
        message: "Saved settings were not valid JSON; using defaults",
        detail: expect.any(SyntaxError),
      },
    ]);
    expect(rows()).toEqual([{ key: "settings", value: "{general:" }]);
  });

  it.each(["[1,2]", "null", '"settings"', "42"])(
    "silently gives the defaults for JSON that is not an object: %s",
    async (text) => {
      store("settings", text);
      await expect(repo.loadSettings()).resolves.toEqual(DEFAULT_SETTINGS);
      expect(logger.lines).toEqual([]);
    },
  );

  it("normalises what is stored", async () => {
    store(
      "settings",
      JSON.stringify({ character: { scale: 10 }, behavior: { visitMinutes: 2.5 } }),
    );
    const loaded = await repo.loadSettings();
    expect([loaded.character.scale, loaded.behavior.visitMinutes]).toEqual([3, 3]);
  });
});

describe("saveSettings", () => {
  it("keeps one row holding the last settings as compact JSON", async () => {
    const first = normalizeSettings({ general: { soundEnabled: false } });
    const second = normalizeSettings({ character: { scale: 2 } });
    await repo.saveSettings(first);
    await repo.saveSettings(second);
    expect(rows()).toEqual([{ key: "settings", value: JSON.stringify(second) }]);
    await expect(repo.loadSettings()).resolves.toEqual(second);
  });
});

describe("positions", () => {
  it("gives null without a row", async () => {
    await expect(repo.loadPosition()).resolves.toBeNull();
    expect(logger.lines).toEqual([]);
  });

  it("writes whole pixels and reads the position back unaltered", async () => {
    await repo.savePosition({ displayId: "DP-1", x: 120.6, y: -40.2 });
    await repo.savePosition({ displayId: "DP-2", x: 10.5, y: 7 });
    expect(rows()).toEqual([{ key: "lastPosition", value: '{"displayId":"DP-2","x":11,"y":7}' }]);
    await expect(repo.loadPosition()).resolves.toEqual({ displayId: "DP-2", x: 11, y: 7 });
  });

  it("gives null without a log line for text that is not JSON", async () => {
    store("lastPosition", "{x:");
    await expect(repo.loadPosition()).resolves.toBeNull();
    expect(logger.lines).toEqual([]);
  });

  it.each([
    ["a missing display", { x: 1, y: 2 }],
    ["a numeric display", { displayId: 1, x: 1, y: 2 }],
    ["a text coordinate", { displayId: "DP-1", x: "1", y: 2 }],
    ["an array", [1, 2]],
    ["null", null],
  ])("warns and gives null for %s", async (_, value) => {
    store("lastPosition", JSON.stringify(value));
    await expect(repo.loadPosition()).resolves.toBeNull();
    expect(logger.lines).toEqual([
      { level: "warn", message: "Saved position was malformed; ignoring it" },
    ]);
  });
});

describe("clearAll", () => {
  it("deletes the settings and the saved position and says so", async () => {
    await repo.saveSettings(DEFAULT_SETTINGS);
    await repo.savePosition({ displayId: "DP-1", x: 1, y: 2 });
    await repo.clearAll();
    expect(rows()).toEqual([]);
    expect(logger.lines).toEqual([{ level: "info", message: "All settings cleared" }]);
  });
});
