import { describe, expect, it } from "vitest";

import { loadCharacter } from "../../shared/characters/load-character";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { prepareClips } from "../engine/clips";
import type { ImageDecoder } from "../engine/frame-cache";
import { frameProbeDecoder, MAX_PROBE_URLS, type FrameProbe } from "./frame-probe";

const seq = (name: string, count: number) => ({
  format: "png-sequence",
  fps: 4,
  loop: true,
  frames: Array.from({ length: count }, (_, i) => `${name}/00${i + 1}.png`),
});

/** A pack served from the app's root, as the built-in characters are. */
async function character() {
  const manifest = {
    schemaVersion: 2,
    id: "pip",
    name: "Pip",
    version: "1",
    frameSize: { width: 8, height: 8 },
    movement: {},
    animations: {
      idle: seq("idle", 2),
      walk: seq("walk", 3),
      sleep: seq("sleep", 1),
      wave: seq("wave", 4),
    },
  };
  return loadCharacter(
    {
      id: "pip",
      origin: "bundled",
      resolve: (p) => `/characters/pip/${p}`,
      manifestText: JSON.stringify(manifest),
    },
    { fetch: () => Promise.reject(new Error("unused")), log: recordingLogger() },
  );
}

/** The core's `probe_frames`: every URL decodes but the broken ones; records each call. */
function fakeCore(broken: readonly string[], refuse = false) {
  const calls: string[][] = [];
  const invoke = async (command: string, args?: Record<string, unknown>) => {
    expect(command).toBe("probe_frames");
    const urls = args?.urls as string[];
    calls.push(urls);
    if (refuse) throw "probe_frames: at most 1024 urls";
    return urls.map((url): FrameProbe =>
      broken.includes(url)
        ? { url, ok: false, width: 0, height: 0, error: `Corrupt image: ${url}` }
        : { url, ok: true, width: 8, height: 8, error: null },
    );
  };
  return { invoke, calls };
}

const APP = "pimblet://localhost/characters/pip/";

describe("frames probed by the core", () => {
  it("leaves the same frames and clips usable as decoding them in the page did", async () => {
    const broken = ["walk/002.png", "wave/003.png", "sleep/001.png"];
    const core = fakeCore(broken.map((p) => APP + p));
    const probed = await prepareClips(await character(), {
      decode: frameProbeDecoder(core.invoke),
      log: recordingLogger(),
    });
    const failing: ImageDecoder<string> = async (url) => {
      if (broken.some((p) => url.endsWith(p))) throw new Error("decode failed");
      return url;
    };
    const decoded = await prepareClips(await character(), {
      decode: failing,
      log: recordingLogger(),
    });
    expect(probed.clips).toEqual(decoded.clips);
    expect([...probed.failed].sort()).toEqual([...decoded.failed].sort());
    // "sleep" lost its only frame; the others lost one each.
    expect([...probed.clips.keys()]).toEqual(["idle", "walk", "wave"]);
    // One call for the whole pack, each frame once, by its full URL.
    expect(core.calls).toHaveLength(1);
    expect(core.calls[0]).toHaveLength(10);
    expect(core.calls[0].every((url) => url.startsWith(APP))).toBe(true);
  });

  it("fails every frame of a refused call, and a frame the answer left out", async () => {
    const refused = await prepareClips(await character(), {
      decode: frameProbeDecoder(fakeCore([], true).invoke),
      log: recordingLogger(),
    });
    expect(refused.clips.size).toBe(0);
    expect(refused.failed).toHaveLength(10);

    const decode = frameProbeDecoder(async (_command, args) =>
      (args?.urls as string[])
        .filter((url) => !url.endsWith("idle/002.png"))
        .map((url) => ({ url, ok: true, width: 8, height: 8, error: null })),
    );
    const partial = await prepareClips(await character(), { decode, log: recordingLogger() });
    expect(partial.failed).toEqual(["/characters/pip/idle/002.png"]);
  });

  it("asks at most 1024 URLs a call, and passes user files' URLs as they are", async () => {
    const core = fakeCore([]);
    const decode = frameProbeDecoder(core.invoke);
    const urls = Array.from(
      { length: MAX_PROBE_URLS + 476 },
      (_, i) => `asset://localhost/home/u/avatars/cat/${i}.png`,
    );
    const answers = await Promise.all(urls.map((url) => decode(url)));
    expect(core.calls.map((call) => call.length)).toEqual([1024, 476]);
    expect(answers.at(-1)).toEqual({
      url: urls.at(-1),
      ok: true,
      width: 8,
      height: 8,
      error: null,
    });
  });
});
