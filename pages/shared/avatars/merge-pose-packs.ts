// Folds installed pose packs into a loaded character. A pack only adds animations the
// character lacks, so a character's own poses always win. A built-in character's files
// live in the app, its packs' files in the user's folder: its resolver learns where each
// pack frame is. A user character's frames already live in its own folder.
import type { LoadedCharacter, PosePackRecord } from "../characters/load-character";
import { normaliseAnimationEntry, type AnimationEntry } from "../characters/manifest";
import type { PageLogger } from "../logger";
import { userFileUrl } from "./user-file-url";

const quiet: PageLogger = { debug() {}, info() {}, warn() {}, error() {} };

/** A pack's manifest patch (text or already parsed), or null when it does not parse. */
export function parsePatch(manifest: unknown): Record<string, unknown> | null {
  let value = manifest;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/** The animation names a pack's manifest patch holds. */
export function patchAnimationNames(manifest: unknown): string[] {
  const animations = parsePatch(manifest)?.animations;
  return typeof animations === "object" && animations !== null && !Array.isArray(animations)
    ? Object.keys(animations)
    : [];
}

function lastComponent(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function mergePosePacks(
  character: LoadedCharacter,
  packs: readonly PosePackRecord[],
): LoadedCharacter {
  if (packs.length === 0) return character;
  const builtIn = character.origin === "bundled";
  const animations: Record<string, AnimationEntry> = { ...character.manifest.animations };
  const packFiles = new Map<string, string>();

  for (const pack of packs) {
    const patch = parsePatch(pack.manifest);
    const raw = patch?.animations;
    if (typeof raw !== "object" || raw === null || Array.isArray(raw)) continue;
    for (const [name, value] of Object.entries(raw)) {
      if (Object.hasOwn(animations, name)) continue;
      const entry = normaliseAnimationEntry(name, value, character.manifest.id, quiet);
      if (!entry) continue;
      animations[name] = Object.freeze({ ...entry, frames: Object.freeze([...entry.frames]) });
      if (!builtIn) continue;
      for (const frame of entry.frames) {
        const url = userFileUrl(`${pack.directory}/${lastComponent(frame)}`, pack.modified);
        packFiles.set(frame, url);
        packFiles.set(lastComponent(frame), url);
      }
    }
  }

  const manifest = Object.freeze({ ...character.manifest, animations: Object.freeze(animations) });
  if (!builtIn) return Object.freeze({ ...character, manifest });
  const own = character.resolve;
  return Object.freeze({
    ...character,
    manifest,
    resolve: (path: string) => {
      const clean = path.startsWith("/") ? path.slice(1) : path;
      return packFiles.get(clean) ?? packFiles.get(lastComponent(clean)) ?? own(path);
    },
  });
}
