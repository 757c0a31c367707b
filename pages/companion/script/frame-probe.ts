// Which frames are usable, answered by the core: it decodes them with the decoder it draws
// them with (`probe_frames`), so the companion script needs no image decoding of its own.
// The URLs asked for in one turn (a pack's preload asks for all its frames at once) go in
// as few calls as the command's limit allows.
import { appUrl } from "../../shared/app-url";
import type { InvokeLike } from "../../shared/characters/load-character";
import type { ImageDecoder } from "../engine/frame-cache";

/** The most URLs one `probe_frames` call takes. */
export const MAX_PROBE_URLS = 1024;

export interface FrameProbe {
  readonly url: string;
  readonly ok: boolean;
  readonly width: number;
  readonly height: number;
  readonly error: string | null;
}

interface Waiting {
  readonly url: string;
  resolve(probe: FrameProbe): void;
  reject(error: Error): void;
}

/** Resolves with the core's answer for a usable frame; rejects for any other. */
export function frameProbeDecoder(invoke: InvokeLike): ImageDecoder<FrameProbe> {
  let waiting: Waiting[] = [];

  const send = async (batch: Waiting[]) => {
    const urls = [...new Set(batch.map((w) => appUrl(w.url)))];
    let answers: Map<string, FrameProbe>;
    try {
      const probes = await invoke("probe_frames", { urls });
      const list = Array.isArray(probes) ? (probes as FrameProbe[]) : [];
      answers = new Map(list.map((probe) => [probe.url, probe]));
    } catch (refusal) {
      const error = new Error(`The core could not probe frames: ${String(refusal)}`);
      for (const w of batch) w.reject(error);
      return;
    }
    for (const w of batch) {
      const probe = answers.get(appUrl(w.url));
      if (probe?.ok) w.resolve(probe);
      else w.reject(new Error(probe?.error ?? `No answer for ${w.url}`));
    }
  };

  const flush = () => {
    const all = waiting;
    waiting = [];
    for (let i = 0; i < all.length; i += MAX_PROBE_URLS) {
      void send(all.slice(i, i + MAX_PROBE_URLS));
    }
  };

  return (url) =>
    new Promise<FrameProbe>((resolve, reject) => {
      if (waiting.length === 0) void Promise.resolve().then(flush);
      waiting.push({ url, resolve, reject });
    });
}
