// The browser side of the sound player: fetch the WAV and play it through Web Audio.
// GStreamer cannot read the app scheme, so a plain <audio> element would stay silent.
import type { PlayableSound, SoundLoader } from "./sound-player";

export interface AudioResponseLike {
  readonly ok: boolean;
  readonly status: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}
export type AudioFetch = (url: string) => Promise<AudioResponseLike>;

/** The part of an `AudioContext` the loader uses. */
export type AudioContextLike = Pick<
  AudioContext,
  "state" | "resume" | "decodeAudioData" | "createBufferSource" | "createGain" | "destination"
>;

/** Loads sounds into one audio context, made on the first load so a silent page never opens one. */
export function webAudioLoader(
  fetchAudio: AudioFetch,
  makeContext: () => AudioContextLike,
): SoundLoader {
  let context: AudioContextLike | null = null;
  return async (url) => {
    context ??= makeContext();
    const ctx = context;
    const response = await fetchAudio(url);
    if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
    const buffer = await ctx.decodeAudioData(await response.arrayBuffer());
    return bufferSound(ctx, buffer);
  };
}

function bufferSound(context: AudioContextLike, buffer: AudioBuffer): PlayableSound {
  const playing = new Set<AudioBufferSourceNode>();
  const stopAll = () => {
    for (const source of playing) source.stop();
    playing.clear();
  };
  return {
    async play(volume) {
      // A context made before any playback may start suspended.
      if (context.state === "suspended") await context.resume();
      stopAll();
      const source = context.createBufferSource();
      source.buffer = buffer;
      const gain = context.createGain();
      gain.gain.value = volume;
      source.connect(gain).connect(context.destination);
      source.onended = () => {
        playing.delete(source);
        source.disconnect();
        gain.disconnect();
      };
      playing.add(source);
      source.start();
    },
    stop: stopAll,
  };
}

/** The real loader for the companion page. */
export function browserSoundLoader(): SoundLoader {
  return webAudioLoader(
    (url) => fetch(url),
    () => new AudioContext(),
  );
}
