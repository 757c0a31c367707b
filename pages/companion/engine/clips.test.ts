import { describe, expect, it, vi } from "vitest";
import { loadCharacter } from "../../shared/characters/load-character";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { AnimationPlayer } from "./animation-player";
import { prepareClips } from "./clips";
import { FrameCache, type ImageDecoder } from "./frame-cache";

interface FakeImage {
  url: string;
}

/** Decodes every URL except the broken ones. */
function decoder(broken: string[] = []) {
  return vi.fn<ImageDecoder<FakeImage>>(async (url) => {
    if (broken.includes(url)) throw new Error("decode failed");
    return { url };
  });
}

const seq = (name: string, count: number, fps = 4, loop = true) => ({
  format: "png-sequence",
  fps,
  loop,
  frames: Array.from({ length: count }, (_, i) => `${name}/00${i + 1}.png`),
});

async function character(animations: Record<string, unknown>) {
  const manifest = {
    schemaVersion: 2,
    id: "pip",
    name: "Pip",
    version: "1",
    frameSize: { width: 8, height: 8 },
    movement: {},
    animations,
  };
  return loadCharacter(
    { id: "pip", origin: "user", resolve: (p) => `u/${p}`, manifestText: JSON.stringify(manifest) },
    { fetch: () => Promise.reject(new Error("unused")), log: recordingLogger() },
  );
}

const ANIMATIONS = {
  idle: seq("idle", 2, 6),
  walk: seq("walk", 3, 8),
  sit: seq("sit", 4),
  sleep: seq("sleep", 1, 1),
  wake: { ...seq("sleep", 1, 2, false) },
};

describe("prepareClips", () => {
  it("builds clips in manifest order with resolved URLs, loading each URL once", async () => {
    const decode = decoder();
    const log = recordingLogger();
    const { clips, cache } = await prepareClips(await character(ANIMATIONS), { decode, log });
    expect([...clips.keys()]).toEqual(["idle", "walk", "sit", "sleep", "wake"]);
    expect(clips.get("walk")).toEqual({
      name: "walk",
      fps: 8,
      loop: true,
      frames: ["u/walk/001.png", "u/walk/002.png", "u/walk/003.png"],
    });
    // wake shares sleep's frame.
    expect(decode).toHaveBeenCalledTimes(10);
    expect(cache.get("u/sleep/001.png")).toEqual({ url: "u/sleep/001.png" });
    expect(log.lines.filter((l) => l.level === "info")).toEqual([
      {
        level: "info",
        message: "Prepared 5 animation(s)",
        detail: ["idle", "walk", "sit", "sleep", "wake"],
      },
    ]);
  });

  it("leaves out a pose with the wrong frame count without loading it", async () => {
    const decode = decoder();
    const log = recordingLogger();
    const { clips } = await prepareClips(
      await character({ idle: seq("idle", 1), sit: seq("sit", 3), cry: seq("cry", 4) }),
      { decode, log },
    );
    expect([...clips.keys()]).toEqual(["idle", "cry"]);
    expect(log.messages("error")).toEqual(['Pose animation "sit" has 3 source frames; expected 4']);
    expect(decode.mock.calls.map(([url]) => url)).not.toContain("u/sit/001.png");
  });

  it.each<[string, string[], Record<string, string[] | undefined>, [string, string][]]>([
    [
      "a plain animation shrinks",
      ["u/walk/002.png"],
      { walk: ["u/walk/001.png", "u/walk/003.png"] },
      [["warn", 'Animation "walk" lost 1 frame(s)']],
    ],
    [
      "a plain animation with nothing left goes",
      ["u/walk/001.png", "u/walk/002.png", "u/walk/003.png"],
      { walk: undefined },
      [["error", 'Animation "walk" has no loadable frames; removing it']],
    ],
    [
      "a pose losing one frame goes",
      ["u/sit/004.png"],
      { sit: undefined },
      [["error", 'Pose animation "sit" lost source frames; removing it to preserve frame order']],
    ],
    [
      "a shared frame takes every clip that uses it",
      ["u/sleep/001.png"],
      { sleep: undefined, wake: undefined },
      [
        ["error", 'Animation "sleep" has no loadable frames; removing it'],
        ["error", 'Animation "wake" has no loadable frames; removing it'],
      ],
    ],
  ])("when frames fail, %s", async (_, broken, expected, lines) => {
    const log = recordingLogger();
    const { clips } = await prepareClips(await character(ANIMATIONS), {
      decode: decoder(broken),
      log,
    });
    for (const [name, frames] of Object.entries(expected))
      expect(clips.get(name)?.frames).toEqual(frames);
    expect(clips.get("idle")?.frames).toHaveLength(2);
    const removals = log.lines
      .filter(
        (l) =>
          (l.level === "warn" || l.level === "error") &&
          !l.message.startsWith("Frame failed") &&
          !l.message.includes("frames failed"),
      )
      .map((l) => [l.level, l.message]);
    expect(removals).toEqual(lines);
  });

  it("lets the player start on the first remaining clip when idle is lost", async () => {
    const log = recordingLogger();
    const { clips } = await prepareClips(await character(ANIMATIONS), {
      decode: decoder(["u/idle/001.png", "u/idle/002.png"]),
      log,
    });
    const player = new AnimationPlayer(clips, log);
    expect(player.currentName).toBe("walk");
  });
});

describe("FrameCache", () => {
  it("shares one pending load per URL and then answers from the store", async () => {
    const decode = decoder();
    const cache = new FrameCache(decode, recordingLogger());
    const [a, b] = await Promise.all([cache.load("x.png"), cache.load("x.png")]);
    expect(a).toBe(b);
    expect(await cache.load("x.png")).toBe(a);
    expect(decode).toHaveBeenCalledTimes(1);
    expect(cache.has("x.png")).toBe(true);
    cache.clear();
    expect(cache.has("x.png")).toBe(false);
  });

  it("yields nothing for a failed frame and tries again on the next load", async () => {
    const decode = decoder(["bad.png"]);
    const log = recordingLogger();
    const cache = new FrameCache(decode, log);
    expect(await cache.load("bad.png")).toBeUndefined();
    expect(await cache.load("bad.png")).toBeUndefined();
    expect(decode).toHaveBeenCalledTimes(2);
    expect(cache.has("bad.png")).toBe(false);
    expect(log.messages("warn")).toEqual([
      "Frame failed to load: bad.png",
      "Frame failed to load: bad.png",
    ]);
  });

  it("preloads distinct URLs and reports the first five failures", async () => {
    const broken = ["b1", "b2", "b3", "b4", "b5", "b6"];
    const log = recordingLogger();
    const cache = new FrameCache(decoder(broken), log);
    const failed = await cache.preload(["ok", ...broken, "ok", "b1"]);
    expect(failed).toEqual(broken);
    expect(log.lines.at(-1)).toEqual({
      level: "warn",
      message: "6 of 7 frames failed to load",
      detail: ["b1", "b2", "b3", "b4", "b5"],
    });
  });

  it("logs success at debug level", async () => {
    const log = recordingLogger();
    expect(await new FrameCache(decoder(), log).preload(["a", "b", "a"])).toEqual([]);
    expect(log.lines).toEqual([{ level: "debug", message: "Preloaded 2 frames" }]);
  });
});
