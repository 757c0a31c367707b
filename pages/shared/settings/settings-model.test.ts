import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, mergePatch, normalizeSettings, type Settings } from "./settings-model";

// Every key in table order: the stored JSON and the broadcasts depend on this shape.
const EXPECTED_DEFAULTS = {
  general: {
    startWithComputer: false,
    launchMinimized: false,
    soundEnabled: true,
    companionVisible: true,
  },
  character: {
    characterId: "ombrin",
    scale: 1,
    speedMultiplier: 1,
    animationSpeed: 1,
    autonomousBehavior: true,
    avatarRevision: 0,
  },
  display: {
    mode: "primary",
    specificDisplayId: null,
    allowMonitorTransitions: true,
    remindersOnActiveMonitor: true,
    rememberPosition: true,
  },
  behavior: {
    roamMode: "always",
    sleepWhenIdle: true,
    mouseReactions: true,
    cursorTracking: true,
    intensity: "normal",
    stepOutEnabled: false,
    visitMinutes: 3,
    awayMinutes: 10,
    quietDuringFullscreen: false,
    followDoNotDisturb: true,
    quietDuringCalls: true,
  },
  advanced: { debugMode: false, maxFps: 60 },
  ai: {
    enabled: false,
    provider: "gemini",
    model: "gemini-2.5-flash",
    baseUrl: "",
    maxTokens: 1500,
    maxCallsPerDay: 25,
    persona: "mix",
    streakMinutes: 5,
    cooldownMinutes: 15,
    shareWindowTitles: true,
    excludedApps: [],
    poseRules: [],
  },
  duo: {
    enabled: false,
    partnerCharacterId: null,
    intervalMinutes: 15,
    durationSeconds: 30,
    allowChat: true,
    allowTeasing: true,
    allowFlyTogether: true,
  },
  reminders: {
    snoozeMinutes: 10,
    pausedSince: null,
    pausedUntil: null,
    workingHoursOnly: false,
    workDays: [1, 2, 3, 4, 5],
    workStart: 540,
    workEnd: 1080,
  },
};

type Section = keyof Settings;
const read = (section: Section, stored: Record<string, unknown>) =>
  normalizeSettings({ [section]: stored })[section] as unknown as Record<string, unknown>;

describe("normalizeSettings", () => {
  it.each([undefined, null, [], "settings", 5, { general: "on", ai: [1] }])(
    "gives the complete defaults, in table order, for %j",
    (value) => {
      expect(JSON.stringify(normalizeSettings(value))).toBe(JSON.stringify(EXPECTED_DEFAULTS));
    },
  );

  it("drops unknown sections and keys and keeps every known one", () => {
    const out = normalizeSettings({
      general: { soundEnabled: false, volume: 3 },
      extras: { a: 1 },
      behavior: { walkAround: true },
    });
    expect(Object.keys(out)).toEqual(Object.keys(EXPECTED_DEFAULTS));
    expect(out.general).toEqual({ ...EXPECTED_DEFAULTS.general, soundEnabled: false });
    expect(out.behavior).not.toHaveProperty("walkAround");
  });

  it("returns frozen objects so a change always makes a new one", () => {
    const out = normalizeSettings({
      ai: { excludedApps: ["x"], poseRules: [{ id: "r", pose: "wave" }] },
    });
    expect(Object.isFrozen(out)).toBe(true);
    expect(Object.isFrozen(out.character)).toBe(true);
    expect(Object.isFrozen(out.ai.excludedApps)).toBe(true);
    expect(Object.isFrozen(out.ai.poseRules[0])).toBe(true);
  });

  it.each<[string, Section, Record<string, unknown>, string, unknown]>([
    // numbers: finite numbers only, clamped, rounded where the key is an integer
    ["scale above the range", "character", { scale: 10 }, "scale", 3],
    ["scale as a digit string", "character", { scale: "2" }, "scale", 1],
    ["scale NaN", "character", { scale: Number.NaN }, "scale", 1],
    ["scale below the range, not rounded", "character", { scale: 0.75 }, "scale", 0.75],
    [
      "speedMultiplier below the range",
      "character",
      { speedMultiplier: 0.1 },
      "speedMultiplier",
      0.25,
    ],
    [
      "avatarRevision large, not rounded",
      "character",
      { avatarRevision: 2 ** 60 },
      "avatarRevision",
      Number.MAX_SAFE_INTEGER,
    ],
    ["avatarRevision fractional", "character", { avatarRevision: 4.5 }, "avatarRevision", 4.5],
    ["visitMinutes 2.5 rounded up", "behavior", { visitMinutes: 2.5 }, "visitMinutes", 3],
    ["awayMinutes 0", "behavior", { awayMinutes: 0 }, "awayMinutes", 1],
    ["maxCallsPerDay 12.4", "ai", { maxCallsPerDay: 12.4 }, "maxCallsPerDay", 12],
    ["maxCallsPerDay 600", "ai", { maxCallsPerDay: 600 }, "maxCallsPerDay", 500],
    ["maxFps not rounded", "advanced", { maxFps: 29.97 }, "maxFps", 29.97],
    ["maxFps infinite", "advanced", { maxFps: Infinity }, "maxFps", 60],
    ["maxTokens below the range", "ai", { maxTokens: 10 }, "maxTokens", 256],
    ["durationSeconds 90.4", "duo", { durationSeconds: 90.4 }, "durationSeconds", 90],
    // booleans only as booleans
    ["soundEnabled as 0", "general", { soundEnabled: 0 }, "soundEnabled", true],
    ['debugMode as "true"', "advanced", { debugMode: "true" }, "debugMode", false],
    [
      "quietDuringFullscreen on",
      "behavior",
      { quietDuringFullscreen: true },
      "quietDuringFullscreen",
      true,
    ],
    [
      "quietDuringFullscreen as 1",
      "behavior",
      { quietDuringFullscreen: 1 },
      "quietDuringFullscreen",
      false,
    ],
    [
      "followDoNotDisturb off",
      "behavior",
      { followDoNotDisturb: false },
      "followDoNotDisturb",
      false,
    ],
    ['quietDuringCalls as "no"', "behavior", { quietDuringCalls: "no" }, "quietDuringCalls", true],
    // enumerations only as exact matches
    ["mode in another case", "display", { mode: "Roam" }, "mode", "primary"],
    ["intensity adaptive", "behavior", { intensity: "adaptive" }, "intensity", "adaptive"],
    ["provider unknown", "ai", { provider: "bard" }, "provider", "gemini"],
    ["persona caring", "ai", { persona: "caring" }, "persona", "caring"],
    // character ids
    ["retired characterId", "character", { characterId: "mochi" }, "characterId", "ombrin"],
    ["empty characterId", "character", { characterId: "" }, "characterId", "ombrin"],
    [
      "characterId with blanks, not trimmed",
      "character",
      { characterId: " user:cat " },
      "characterId",
      " user:cat ",
    ],
    [
      "partner trimmed",
      "duo",
      { partnerCharacterId: "  user:cat " },
      "partnerCharacterId",
      "user:cat",
    ],
    [
      "retired partner after trimming",
      "duo",
      { partnerCharacterId: " ember " },
      "partnerCharacterId",
      null,
    ],
    ["blank partner", "duo", { partnerCharacterId: "   " }, "partnerCharacterId", null],
    ["partner as a number", "duo", { partnerCharacterId: 4 }, "partnerCharacterId", null],
    // display id: any string as it is, anything else null
    ["specificDisplayId 5", "display", { specificDisplayId: 5 }, "specificDisplayId", null],
    [
      "specificDisplayId with blanks",
      "display",
      { specificDisplayId: " HDMI-1 " },
      "specificDisplayId",
      " HDMI-1 ",
    ],
    // trimmed strings
    ["model with blanks", "ai", { model: "  llama3  " }, "model", "llama3"],
    ["empty model stays empty", "ai", { model: "" }, "model", ""],
    ["missing model", "ai", {}, "model", "gemini-2.5-flash"],
    ["model as a number", "ai", { model: 4 }, "model", "gemini-2.5-flash"],
    [
      "baseUrl with blanks",
      "ai",
      { baseUrl: " http://localhost:11434 " },
      "baseUrl",
      "http://localhost:11434",
    ],
    // roamMode and its legacy predecessor
    ["no roamMode, walkAround false", "behavior", { walkAround: false }, "roamMode", "never"],
    ["no roamMode, walkAround true", "behavior", { walkAround: true }, "roamMode", "always"],
    [
      "unknown roamMode beats walkAround",
      "behavior",
      { roamMode: "sometimes", walkAround: false },
      "roamMode",
      "always",
    ],
    [
      "roamMode not a string, walkAround false",
      "behavior",
      { roamMode: 1, walkAround: false },
      "roamMode",
      "never",
    ],
    [
      "roamMode reminders-only",
      "behavior",
      { roamMode: "reminders-only", walkAround: true },
      "roamMode",
      "reminders-only",
    ],
    ["walkAround as a string", "behavior", { walkAround: "false" }, "roamMode", "always"],
    // excluded apps
    [
      "excludedApps trimmed, empty and non-strings dropped",
      "ai",
      { excludedApps: ["  Slack ", "", "   ", 3, null, "app:firefox"] },
      "excludedApps",
      ["Slack", "app:firefox"],
    ],
    ["excludedApps not an array", "ai", { excludedApps: "Slack" }, "excludedApps", []],
    ["poseRules not an array", "ai", { poseRules: { id: "r", pose: "wave" } }, "poseRules", []],
  ])("reads %s", (_, section, stored, key, expected) => {
    expect(read(section, stored)[key]).toEqual(expected);
  });

  // Reminder steering: values outside the allowed set fall back, and the keys that only
  // make sense together (a pause, a working-hours range) are read together.
  const T = Date.UTC(2025, 0, 6, 8, 0);
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["snooze 15", { snoozeMinutes: 15 }, { snoozeMinutes: 15 }],
    ["snooze 20, not offered", { snoozeMinutes: 20 }, { snoozeMinutes: 10 }],
    ['snooze "5"', { snoozeMinutes: "5" }, { snoozeMinutes: 10 }],
    [
      "a timed pause",
      { pausedSince: T, pausedUntil: T + 1800_000 },
      { pausedSince: T, pausedUntil: T + 1800_000 },
    ],
    [
      "a pause until resumed",
      { pausedSince: T, pausedUntil: "forever" },
      { pausedSince: T, pausedUntil: "forever" },
    ],
    [
      "a pause ending before it began",
      { pausedSince: T, pausedUntil: T - 1 },
      { pausedSince: null, pausedUntil: null },
    ],
    ["an end without a start", { pausedUntil: T }, { pausedSince: null, pausedUntil: null }],
    [
      "a start without an end",
      { pausedSince: T, pausedUntil: null },
      { pausedSince: null, pausedUntil: null },
    ],
    [
      "a pause with a text start",
      { pausedSince: String(T), pausedUntil: "forever" },
      { pausedSince: null, pausedUntil: null },
    ],
    [
      "work days out of order, repeated and out of range",
      { workDays: [5, 1, 1, 7, -1, 2.5, "3", 0] },
      { workDays: [0, 1, 5] },
    ],
    ["no work day at all", { workDays: [] }, { workDays: [1, 2, 3, 4, 5] }],
    ["an early shift", { workStart: 360, workEnd: 840 }, { workStart: 360, workEnd: 840 }],
    [
      "a range ending before it starts",
      { workStart: 1080, workEnd: 540 },
      { workStart: 540, workEnd: 1080 },
    ],
    ["an empty range", { workStart: 600, workEnd: 600 }, { workStart: 540, workEnd: 1080 }],
    ["an end past midnight", { workStart: 600, workEnd: 1440 }, { workStart: 540, workEnd: 1080 }],
  ])("reads reminders: %s", (_, stored, expected) => {
    expect(read("reminders", stored)).toMatchObject(expected);
  });
});

describe("pose rules", () => {
  const rule = (fields: Record<string, unknown>) =>
    normalizeSettings({ ai: { poseRules: [{ id: "r1", pose: "dance", ...fields }] } }).ai.poseRules;

  it("fills every field of a minimal rule", () => {
    expect(rule({})).toEqual([
      {
        id: "r1",
        match: "",
        matchType: "app",
        appId: null,
        action: "pose",
        trigger: "any",
        pose: "dance",
        enabled: true,
      },
    ]);
  });

  it("trims and lower-cases a full app rule and keeps its hide action", () => {
    expect(
      rule({
        id: " r1 ",
        match: " Spotify ",
        matchType: "app",
        appId: "  Com.Spotify.Client ",
        action: "hide",
        trigger: "playing-media",
        pose: " dance ",
        enabled: false,
      }),
    ).toEqual([
      {
        id: "r1",
        match: "Spotify",
        matchType: "app",
        appId: "com.spotify.client",
        action: "hide",
        trigger: "playing-media",
        pose: "dance",
        enabled: false,
      },
    ]);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      "a category rule cannot hide",
      { matchType: "category", appId: "x", action: "hide" },
      { matchType: "category", action: "pose" },
    ],
    [
      "a rule without an app cannot hide",
      { appId: "   ", action: "hide" },
      { appId: null, action: "pose" },
    ],
    ["an unknown match type is app", { matchType: "Category" }, { matchType: "app" }],
    ["an unknown trigger is any", { trigger: "sometimes" }, { trigger: "any" }],
    ["a non-boolean enabled is true", { enabled: 0 }, { enabled: true }],
    ["a non-string match is empty", { match: 12 }, { match: "" }],
  ])("%s", (_, fields, expected) => {
    expect(rule(fields)[0]).toMatchObject(expected);
  });

  it("drops elements that are not objects or lack an id or a pose", () => {
    const rules = normalizeSettings({
      ai: {
        poseRules: [
          null,
          "rule",
          [{ id: "a", pose: "wave" }],
          { id: "no-pose" },
          { id: "blank-pose", pose: "  " },
          { pose: "wave" },
          { id: "  ", pose: "wave" },
          { id: "kept", pose: "wave" },
        ],
      },
    }).ai.poseRules;
    expect(rules.map((r) => r.id)).toEqual(["kept"]);
  });
});

describe("mergePatch", () => {
  it("lays each patched section over the current one and replaces arrays whole", () => {
    const current = normalizeSettings({
      general: { soundEnabled: false },
      ai: { excludedApps: ["a", "b"], model: "m" },
    });
    const merged = normalizeSettings(
      mergePatch(current, { general: { launchMinimized: true }, ai: { excludedApps: ["c"] } }),
    );
    expect(merged.general).toEqual({
      ...DEFAULT_SETTINGS.general,
      soundEnabled: false,
      launchMinimized: true,
    });
    expect(merged.ai.excludedApps).toEqual(["c"]);
    expect(merged.ai.model).toBe("m");
    expect(merged.display).toEqual(current.display);
  });

  it("ignores a patch section that is not an object", () => {
    const patch = { general: "quiet" } as unknown as Parameters<typeof mergePatch>[1];
    expect(normalizeSettings(mergePatch(DEFAULT_SETTINGS, patch))).toEqual(DEFAULT_SETTINGS);
  });
});
