import { describe, expect, it } from "vitest";
import { recordingLogger } from "../testing/recording-logger";
import { loadCharacter } from "./load-character";
import { CharacterLoadError, type CharacterManifest } from "./manifest";

type Raw = Record<string, unknown>;

function minimal(): Raw {
  return {
    schemaVersion: 2,
    id: "pip",
    name: "Pip",
    version: "1.0.0",
    frameSize: { width: 64, height: 64 },
    movement: {},
    animations: { idle: { format: "png-sequence", frames: ["idle/1.png"] } },
  };
}

function withChanges(changes: Raw): Raw {
  const raw = { ...minimal(), ...changes };
  for (const [key, value] of Object.entries(changes)) if (value === undefined) delete raw[key];
  return raw;
}

function idleWithFrames(frames: unknown[]): Raw {
  return withChanges({
    animations: {
      idle: { format: "png-sequence", frames: ["idle/1.png"] },
      wave: { format: "png-sequence", frames },
    },
  });
}

/** Loads from text as a user source, so nothing is fetched and no pose packs are asked for. */
async function load(raw: unknown, folder = "pip") {
  const log = recordingLogger();
  const character = await loadCharacter(
    {
      id: `user:${folder}`,
      origin: "user",
      resolve: (p) => p,
      manifestText: JSON.stringify(raw),
      manifestId: folder,
    },
    { fetch: () => Promise.reject(new Error("nothing may be fetched")), log },
  );
  return { manifest: character.manifest, log };
}

async function loadError(raw: unknown): Promise<CharacterLoadError> {
  const error = await load(raw).then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(CharacterLoadError);
  return error as CharacterLoadError;
}

describe("manifest validation", () => {
  it.each<[string, unknown, string]>([
    ["an array", [], "Manifest is not an object"],
    ["null", null, "Manifest is not an object"],
    ["a string", "pip", "Manifest is not an object"],
    [
      "schemaVersion as a string",
      withChanges({ schemaVersion: "2" }),
      'Field "schemaVersion" must be a finite number',
    ],
    [
      "no schemaVersion",
      withChanges({ schemaVersion: undefined }),
      'Field "schemaVersion" must be a finite number',
    ],
    [
      "schemaVersion 3",
      withChanges({ schemaVersion: 3 }),
      "Unsupported schemaVersion 3; this build supports 1, 2",
    ],
    [
      "schemaVersion 1.5",
      withChanges({ schemaVersion: 1.5 }),
      "Unsupported schemaVersion 1.5; this build supports 1, 2",
    ],
    ["an empty id", withChanges({ id: "" }), 'Field "id" must be a non-empty string'],
    ["a numeric id", withChanges({ id: 7 }), 'Field "id" must be a non-empty string'],
    ["no frameSize", withChanges({ frameSize: undefined }), 'Field "frameSize" must be an object'],
    [
      "stills without idle",
      withChanges({ stills: { happy: "h.png" }, animations: undefined }),
      'A stills pack must provide at least an "idle" image',
    ],
    [
      "animations as an array",
      withChanges({ animations: [] }),
      'Field "animations" must be an object',
    ],
    [
      "no animations at all",
      withChanges({ animations: undefined }),
      'Manifest defines no usable "idle" animation',
    ],
    [
      "an idle that is skipped",
      withChanges({ animations: { idle: { format: "gif", frames: ["a.gif"] } } }),
      'Manifest defines no usable "idle" animation',
    ],
    ["no movement", withChanges({ movement: undefined }), 'Field "movement" must be an object'],
    [
      "movement and name both missing",
      withChanges({ movement: undefined, name: undefined }),
      'Field "movement" must be an object',
    ],
    ["no name", withChanges({ name: undefined }), 'Field "name" must be a non-empty string'],
    [
      "an empty version",
      withChanges({ version: "" }),
      'Field "version" must be a non-empty string',
    ],
    [
      "a zero width",
      withChanges({ frameSize: { width: 0, height: 64 } }),
      'Field "frameSize.width" must be greater than zero',
    ],
    [
      "a width given as text",
      withChanges({ frameSize: { width: "64", height: 64 } }),
      'Field "frameSize.width" must be a finite number',
    ],
    [
      "a negative height",
      withChanges({ frameSize: { width: 64, height: -1 } }),
      'Field "frameSize.height" must be greater than zero',
    ],
    [
      "no idle before no name",
      withChanges({ name: undefined, animations: {} }),
      'Manifest defines no usable "idle" animation',
    ],
  ])("rejects %s", async (_, raw, message) => {
    const error = await loadError(raw);
    expect(error.message).toBe(message);
    expect(error.name).toBe("CharacterLoadError");
    // The source id, not the manifest's.
    expect(error.characterId).toBe("user:pip");
  });

  it("loads schemaVersion 1 exactly as 2", async () => {
    const one = await load(withChanges({ schemaVersion: 1 }));
    const two = await load(minimal());
    expect({ ...one.manifest, schemaVersion: 2 }).toEqual(two.manifest);
  });

  it("fills defaults and drops unknown keys", async () => {
    const { manifest, log } = await load(withChanges({ extra: true, author: 3, license: "MIT" }));
    expect(manifest).toEqual<CharacterManifest>({
      schemaVersion: 2,
      id: "pip",
      name: "Pip",
      version: "1.0.0",
      license: "MIT",
      frameSize: { width: 64, height: 64 },
      defaultScale: 1,
      facing: "right",
      anchor: { x: 0.5, y: 1 },
      hitbox: { x: 0, y: 0, width: 1, height: 1 },
      movement: { walkSpeed: 60, runSpeed: 140 },
      animations: { idle: { format: "png-sequence", fps: 8, loop: true, frames: ["idle/1.png"] } },
    });
    expect(log.lines.filter((l) => l.level !== "info")).toEqual([]);
    expect(Object.isFrozen(manifest.animations.idle.frames)).toBe(true);
  });

  it("warns once when the id does not match the folder, and still loads", async () => {
    const { manifest, log } = await load(minimal(), "pop");
    expect(manifest.id).toBe("pip");
    expect(log.messages("warn")).toEqual(['Manifest id "pip" does not match directory "pop"']);
  });
});

describe("stills", () => {
  it("gives all twelve base animations from a single idle image", async () => {
    const { manifest } = await load(
      withChanges({ animations: undefined, stills: { idle: "still.png" } }),
    );
    const summary = Object.entries(manifest.animations).map(([name, a]) => [
      name,
      a.fps,
      a.loop,
      a.frames,
    ]);
    const oneShot = ["jump", "land", "wake"];
    expect(summary).toEqual(
      [
        "idle",
        "walk",
        "jump",
        "fall",
        "land",
        "happy",
        "surprised",
        "dragged",
        "wave",
        "drink",
        "sleep",
        "wake",
      ].map((name) => [
        name,
        oneShot.includes(name) ? 2 : 1,
        !oneShot.includes(name),
        ["still.png"],
      ]),
    );
  });

  it("lets animations replace stills of the same name and skips unusable stills", async () => {
    const { manifest, log } = await load(
      withChanges({
        stills: { idle: " idle.png ", happy: "../happy.png", surprised: "s.png" },
        animations: { happy: { format: "png-sequence", fps: 6, frames: ["h/1.png", "h/2.png"] } },
      }),
    );
    expect(manifest.animations.idle.frames).toEqual(["idle.png"]);
    expect(manifest.animations.happy).toEqual({
      format: "png-sequence",
      fps: 6,
      loop: true,
      frames: ["h/1.png", "h/2.png"],
    });
    // The still's place in the key order is kept.
    expect(Object.keys(manifest.animations).indexOf("happy")).toBe(5);
    expect(manifest.animations.surprised.frames).toEqual(["s.png"]);
    expect(log.messages("warn")).toEqual([
      'Still "happy" in character "pip" is not a usable pack path; skipping',
    ]);
  });
});

describe("animation entries", () => {
  it.each<[unknown, number]>([
    [undefined, 8],
    [0, 1],
    [120, 60],
    ["x", 8],
    [12.5, 12.5],
  ])("fps %j plays at %d", async (fps, expected) => {
    const { manifest } = await load(
      withChanges({ animations: { idle: { format: "png-sequence", fps, frames: ["a.png"] } } }),
    );
    expect(manifest.animations.idle.fps).toBe(expected);
  });

  it.each<[unknown, boolean]>([
    [false, false],
    [true, true],
    ["false", true],
    [undefined, true],
  ])("loop %j gives %j", async (loop, expected) => {
    const { manifest } = await load(
      withChanges({ animations: { idle: { format: "png-sequence", loop, frames: ["a.png"] } } }),
    );
    expect(manifest.animations.idle.loop).toBe(expected);
  });

  it.each<[string, unknown]>([
    ['a ".." segment', "wave/../x.png"],
    ['a leading "/"', "/wave/1.png"],
    ["an empty segment", "wave//1.png"],
    ['a "." segment', "./wave/1.png"],
    ['a ":"', "c:wave.png"],
    ["a backslash", "wave\\1.png"],
    ["a NUL", "wave\u00001.png"],
    ["256 characters", "w".repeat(252) + ".png"],
    ["blank text", "   "],
    ["a number", 1],
  ])("drops the whole animation for a frame with %s", async (_, badFrame) => {
    const { manifest, log } = await load(idleWithFrames(["wave/1.png", badFrame]));
    expect(Object.keys(manifest.animations)).toEqual(["idle"]);
    expect(log.messages("warn")).toEqual([
      'Animation "wave" in character "pip" names a frame outside the pack; skipping',
    ]);
  });

  it("trims frame paths and accepts 255 characters", async () => {
    const long = "w".repeat(251) + ".png";
    const { manifest } = await load(idleWithFrames(["  wave/1.png ", long]));
    expect(manifest.animations.wave.frames).toEqual(["wave/1.png", long]);
  });

  it.each<[string, unknown, string]>([
    ["not an object", [], 'Animation "wave" in character "pip" is not an object; skipping'],
    [
      "a missing format",
      { frames: ["a.png"] },
      'Animation "wave" uses unsupported format "undefined"; skipping',
    ],
    [
      "another format",
      { format: "gif", frames: ["a.gif"] },
      'Animation "wave" uses unsupported format "gif"; skipping',
    ],
    [
      "no frames",
      { format: "png-sequence", frames: [] },
      'Animation "wave" in character "pip" has no valid frames; skipping',
    ],
    [
      "frames not a list",
      { format: "png-sequence", frames: "a.png" },
      'Animation "wave" in character "pip" has no valid frames; skipping',
    ],
  ])("skips an entry that is %s", async (_, entry, warning) => {
    const { manifest, log } = await load(
      withChanges({
        animations: { idle: { format: "png-sequence", frames: ["i.png"] }, wave: entry },
      }),
    );
    expect(Object.keys(manifest.animations)).toEqual(["idle"]);
    expect(log.messages("warn")).toEqual([warning]);
  });
});

describe("normalised fields", () => {
  it.each<[string, Raw, (m: CharacterManifest) => unknown, unknown]>([
    [
      "frameSize above the cap",
      { frameSize: { width: 5000, height: 300 } },
      (m) => m.frameSize,
      { width: 4096, height: 300 },
    ],
    ["defaultScale 0", { defaultScale: 0 }, (m) => m.defaultScale, 1],
    ["defaultScale -2", { defaultScale: -2 }, (m) => m.defaultScale, 1],
    ["defaultScale 10", { defaultScale: 10 }, (m) => m.defaultScale, 4],
    ["defaultScale 0.01", { defaultScale: 0.01 }, (m) => m.defaultScale, 0.05],
    ["defaultScale as text", { defaultScale: "2" }, (m) => m.defaultScale, 1],
    [
      "walkSpeed 0",
      { movement: { walkSpeed: 0 } },
      (m) => m.movement,
      { walkSpeed: 60, runSpeed: 140 },
    ],
    [
      "walkSpeed 5000",
      { movement: { walkSpeed: 5000, runSpeed: 0.5 } },
      (m) => m.movement,
      { walkSpeed: 1000, runSpeed: 1 },
    ],
    [
      "runSpeed as text",
      { movement: { walkSpeed: 70, runSpeed: "fast" } },
      (m) => m.movement,
      { walkSpeed: 70, runSpeed: 140 },
    ],
    ["facing left", { facing: "left" }, (m) => m.facing, "left"],
    ["facing in capitals", { facing: "LEFT" }, (m) => m.facing, "right"],
    ["an anchor out of range", { anchor: { x: 2, y: "low" } }, (m) => m.anchor, { x: 1, y: 1 }],
    ["a negative anchor", { anchor: { x: -1, y: 0.9 } }, (m) => m.anchor, { x: 0, y: 0.9 }],
    ["a usable thumbnail", { thumbnail: " thumb.png " }, (m) => m.thumbnail, "thumb.png"],
    ["an unusable thumbnail", { thumbnail: "../thumb.png" }, (m) => "thumbnail" in m, false],
  ])("normalises %s", async (_, changes, pick, expected) => {
    const { manifest, log } = await load(withChanges(changes));
    expect(pick(manifest)).toEqual(expected);
    expect(log.messages("warn")).toEqual([]);
  });

  it.each<[string, unknown, CharacterManifest["hitbox"]]>([
    ["missing", undefined, { x: 0, y: 0, width: 1, height: 1 }],
    ["partly invalid", { x: "a", y: 0.1, height: 2 }, { x: 0, y: 0.1, width: 1, height: 0.9 }],
    [
      "too wide for its x",
      { x: 0.9, y: 0, width: 0.5, height: 1 },
      { x: 0.9, y: 0, width: 0.1, height: 1 },
    ],
  ])("keeps a hitbox that is %s", async (_, hitbox, expected) => {
    const { manifest, log } = await load(withChanges({ hitbox }));
    expect(manifest.hitbox.x).toBeCloseTo(expected.x, 12);
    expect(manifest.hitbox.y).toBeCloseTo(expected.y, 12);
    expect(manifest.hitbox.width).toBeCloseTo(expected.width, 12);
    expect(manifest.hitbox.height).toBeCloseTo(expected.height, 12);
    expect(log.messages("warn")).toEqual([]);
  });

  it.each<[string, Raw]>([
    ["width 0.01", { x: 0.2, y: 0.2, width: 0.01, height: 0.5 }],
    ["x at the right edge", { x: 1, y: 0, width: 0.5, height: 0.5 }],
  ])("uses the whole frame for a hitbox with %s", async (_, hitbox) => {
    const { manifest, log } = await load(withChanges({ hitbox }));
    expect(manifest.hitbox).toEqual({ x: 0, y: 0, width: 1, height: 1 });
    expect(log.messages("warn")).toEqual([
      "Hitbox is too small to click; using the whole frame instead",
    ]);
  });
});
