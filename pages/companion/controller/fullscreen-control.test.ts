import { describe, expect, it } from "vitest";

import {
  DEFAULT_SETTINGS,
  normalizeSettings,
  type Settings,
} from "../../shared/settings/settings-model";
import { recordingLogger } from "../../shared/testing/recording-logger";
import {
  FULLSCREEN_EVENT,
  FULLSCREEN_REASON,
  FullscreenControl,
  readFullscreenPayload,
} from "./fullscreen-control";

function setup(options: { settings?: Settings | null; invokeFails?: boolean } = {}) {
  const listeners = new Set<(payload: unknown) => void>();
  const invoked: Array<{ command: string; args: unknown }> = [];
  const holds: string[] = [];
  let settings: Settings | null =
    options.settings === undefined ? DEFAULT_SETTINGS : options.settings;
  const log = recordingLogger();
  const control = new FullscreenControl(
    {
      holdAway: (reason) => holds.push(`hold ${reason}`),
      releaseAway: (reason) => holds.push(`release ${reason}`),
      settings: () => settings,
    },
    {
      bridge: {
        invoke: async <T>(command: string, args?: Record<string, unknown>) => {
          invoked.push({ command, args });
          if (options.invokeFails) throw "Only the companion window watches for fullscreen windows";
          return null as T;
        },
        listen: <T>(event: string, handler: (payload: T) => void) => {
          expect(event).toBe(FULLSCREEN_EVENT);
          const h = handler as (payload: unknown) => void;
          listeners.add(h);
          return () => listeners.delete(h);
        },
      },
      log,
    },
  );
  return {
    control,
    invoked,
    holds,
    log,
    listenerCount: () => listeners.size,
    report: (payload: unknown) => listeners.forEach((h) => h(payload)),
    setQuiet: (quiet: boolean) => {
      settings = normalizeSettings({ behavior: { quietDuringFullscreen: quiet } });
    },
  };
}

const settle = () => new Promise((r) => setImmediate(r));

describe("FullscreenControl", () => {
  it("asks the core once at start and holds the companion away exactly while fullscreen lasts", () => {
    const t = setup();
    t.control.start();
    t.control.start();
    expect(t.invoked).toEqual([{ command: "monitor|watch_fullscreen", args: { enabled: true } }]);
    // The answer to the request: not fullscreen, nothing to do.
    t.report({ fullscreen: false });
    expect(t.holds).toEqual([]);
    t.report({ fullscreen: true });
    t.report({ fullscreen: true });
    expect(t.control.isFullscreen).toBe(true);
    t.report({ fullscreen: false });
    t.report({ fullscreen: true });
    expect(t.holds).toEqual([
      `hold ${FULLSCREEN_REASON}`,
      `release ${FULLSCREEN_REASON}`,
      `hold ${FULLSCREEN_REASON}`,
    ]);
  });

  it("holds reminders only while fullscreen and with the quiet setting on, following the setting live", () => {
    const t = setup();
    t.control.start();
    expect(t.control.holdsReminders()).toBe(false);
    t.report({ fullscreen: true });
    // Default: reminders and alarms still peek in.
    expect(t.control.holdsReminders()).toBe(false);
    t.setQuiet(true);
    expect(t.control.holdsReminders()).toBe(true);
    t.report({ fullscreen: false });
    expect(t.control.holdsReminders()).toBe(false);
  });

  it("before the settings are read a fullscreen window still sends it away, reminders unheld", () => {
    const t = setup({ settings: null });
    t.control.start();
    t.report({ fullscreen: true });
    expect(t.holds).toEqual([`hold ${FULLSCREEN_REASON}`]);
    expect(t.control.holdsReminders()).toBe(false);
  });

  it("ignores malformed reports with a warning and keeps the state it had", () => {
    const t = setup();
    t.control.start();
    t.report({ fullscreen: true });
    for (const bad of [null, "true", { fullscreen: "false" }, { fullscreen: 0 }, {}]) {
      t.report(bad);
    }
    expect(t.control.isFullscreen).toBe(true);
    expect(t.holds).toEqual([`hold ${FULLSCREEN_REASON}`]);
    expect(t.log.messages("warn")).toHaveLength(5);
  });

  it("stop lets a hold in force go, stops the core's watch and hears nothing more", async () => {
    const t = setup();
    t.control.start();
    t.report({ fullscreen: true });
    t.control.stop();
    expect(t.holds).toEqual([`hold ${FULLSCREEN_REASON}`, `release ${FULLSCREEN_REASON}`]);
    expect(t.invoked.at(-1)).toEqual({
      command: "monitor|watch_fullscreen",
      args: { enabled: false },
    });
    expect(t.listenerCount()).toBe(0);
    t.control.stop();
    await settle();
    expect(t.invoked).toHaveLength(2);
  });

  it("a refused watch is logged and leaves the companion as it is", async () => {
    const t = setup({ invokeFails: true });
    t.control.start();
    await settle();
    expect(t.log.messages("warn")).toEqual(["Could not start the fullscreen watch"]);
    expect(t.holds).toEqual([]);
  });
});

describe("readFullscreenPayload", () => {
  it.each<[unknown, boolean | null]>([
    [{ fullscreen: true }, true],
    [{ fullscreen: false }, false],
    [{ fullscreen: "true" }, null],
    [[true], null],
    [undefined, null],
  ])("%j reads as %j", (payload, expected) => {
    expect(readFullscreenPayload(payload)).toBe(expected);
  });
});
