// Turns a loaded character's animations into playable clips whose frames are known
// to decode. Pose animations are all-or-nothing so their sequences keep pointing
// at the right frames.
import { resolveFrameUrl, type LoadedCharacter } from "../../shared/characters/load-character";
import type { PageLogger } from "../../shared/logger";
import { findPose, POSE_SOURCE_FRAMES } from "../../shared/poses";
import type { Clip } from "./animation-player";
import { FrameCache, type ImageDecoder } from "./frame-cache";

export interface PreparedClips<TImage> {
  /** Name to clip, in the manifest's key order. */
  readonly clips: Map<string, Clip>;
  readonly cache: FrameCache<TImage>;
}

export interface ClipPreparationDeps<TImage> {
  readonly decode: ImageDecoder<TImage>;
  /** Tagged "ANIM". */
  readonly log: PageLogger;
}

export async function prepareClips<TImage>(
  character: LoadedCharacter,
  deps: ClipPreparationDeps<TImage>,
): Promise<PreparedClips<TImage>> {
  const { log } = deps;
  const clips = new Map<string, Clip>();
  for (const [name, entry] of Object.entries(character.manifest.animations)) {
    if (findPose(name) && entry.frames.length !== POSE_SOURCE_FRAMES) {
      log.error(
        `Pose animation "${name}" has ${entry.frames.length} source frames; expected ${POSE_SOURCE_FRAMES}`,
      );
      continue;
    }
    clips.set(name, {
      name,
      fps: entry.fps,
      loop: entry.loop,
      frames: entry.frames.map((path) => resolveFrameUrl(character, path)),
    });
  }

  const cache = new FrameCache(deps.decode, log);
  const failed = new Set(await cache.preload([...clips.values()].flatMap((clip) => clip.frames)));
  if (failed.size > 0) {
    for (const [name, clip] of [...clips]) {
      const loaded = clip.frames.filter((url) => !failed.has(url));
      const lost = clip.frames.length - loaded.length;
      if (lost === 0) continue;
      if (loaded.length === 0) {
        log.error(`Animation "${name}" has no loadable frames; removing it`);
        clips.delete(name);
      } else if (findPose(name)) {
        log.error(
          `Pose animation "${name}" lost source frames; removing it to preserve frame order`,
        );
        clips.delete(name);
      } else {
        log.warn(`Animation "${name}" lost ${lost} frame(s)`);
        clips.set(name, { ...clip, frames: loaded });
      }
    }
  }

  log.info(`Prepared ${clips.size} animation(s)`, [...clips.keys()]);
  return { clips, cache };
}
