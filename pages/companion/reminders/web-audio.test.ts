import { describe, expect, it } from "vitest";
import { webAudioLoader, type AudioContextLike, type AudioFetch } from "./web-audio";

/** Just enough of an AudioContext to see the graph each play builds. */
function fakeContext(state: AudioContextState = "running") {
  const log: string[] = [];
  const node = (name: string) => ({
    connect(target: { name?: string }) {
      log.push(`${name} -> ${target.name ?? "?"}`);
      return target;
    },
    disconnect: () => undefined,
  });
  const context = {
    state,
    destination: { name: "destination" },
    resume: async () => {
      context.state = "running";
      log.push("resume");
    },
    decodeAudioData: async (bytes: ArrayBuffer) => {
      log.push(`decode ${bytes.byteLength} bytes`);
      return { duration: 0.81 };
    },
    createGain: () => {
      const gain = { ...node("gain"), name: "gain", gain: { value: 1 } };
      gains.push(gain);
      return gain;
    },
    createBufferSource: () => ({
      ...node("source"),
      buffer: null as unknown,
      onended: null as unknown,
      start: () => log.push("start"),
      stop: () => log.push("stop"),
    }),
  };
  const gains: Array<{ gain: { value: number } }> = [];
  return { context: context as unknown as AudioContextLike, log, gains };
}

const wav: AudioFetch = async () => ({
  ok: true,
  status: 200,
  arrayBuffer: async () => new ArrayBuffer(44),
});

describe("webAudioLoader", () => {
  it("decodes the fetched bytes and plays them through a gain at the asked volume", async () => {
    const { context, log, gains } = fakeContext("suspended");
    let made = 0;
    const load = webAudioLoader(wav, () => (made++, context));
    const sound = await load("/sounds/chime.wav");
    await sound.play(0.5);
    await sound.play(0.5);
    expect(made).toBe(1);
    expect(gains.map((g) => g.gain.value)).toEqual([0.5, 0.5]);
    // The second play cuts the first off, as rewinding one sound would.
    expect(log).toEqual([
      "decode 44 bytes",
      "resume",
      "source -> gain",
      "gain -> destination",
      "start",
      "stop",
      "source -> gain",
      "gain -> destination",
      "start",
    ]);
  });

  it.each([
    [
      "an HTTP error",
      async () => ({ ok: false, status: 404, arrayBuffer: async () => new ArrayBuffer(0) }),
    ],
    ["a network failure", async () => Promise.reject(new TypeError("Load failed"))],
  ] as Array<[string, AudioFetch]>)("rejects on %s", async (_, fetchAudio) => {
    const { context } = fakeContext();
    await expect(
      webAudioLoader(fetchAudio, () => context)("/sounds/missing.wav"),
    ).rejects.toThrow();
  });
});
