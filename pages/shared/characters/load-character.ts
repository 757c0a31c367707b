// Turns a character source into a loaded character. Stateless: everything it needs
// (fetch, the core's invoke, the pose-pack merge, a logger) is passed in.
import type { CommandName } from "../bridge";
import type { PageLogger } from "../logger";
import { CharacterLoadError, normaliseManifest, type CharacterManifest } from "./manifest";

export type CharacterOrigin = "bundled" | "user";
export type PackPathResolver = (packPath: string) => string;

export interface CharacterSource {
  /** A built-in pack's folder name, or a user avatar id ("user:" + folder name). */
  readonly id: string;
  readonly origin: CharacterOrigin;
  readonly resolve: PackPathResolver;
  /** When present nothing is fetched. */
  readonly manifestText?: string;
  /** The id the manifest's `id` should equal; defaults to `id`. */
  readonly manifestId?: string;
}

export interface LoadedCharacter {
  readonly manifest: CharacterManifest;
  readonly origin: CharacterOrigin;
  readonly resolve: PackPathResolver;
}

/** One installed pose pack as the core lists it (`list_avatar_poses`). */
export interface PosePackRecord {
  readonly avatarKey: string;
  readonly packId: string;
  readonly directory: string;
  readonly manifest: unknown;
  readonly modified: number;
}

/** Folds installed pose packs into a built-in character (the avatar catalogue supplies it). */
export type PosePackMerger = (
  character: LoadedCharacter,
  packs: readonly PosePackRecord[],
) => LoadedCharacter;

export interface FetchResponseLike {
  readonly ok: boolean;
  readonly status: number;
  readonly statusText: string;
  text(): Promise<string>;
}
export type FetchLike = (url: string) => Promise<FetchResponseLike>;
export type InvokeLike = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface CharacterLoaderDeps {
  readonly fetch: FetchLike;
  /** The core's command channel; without it no pose packs are looked up. */
  readonly invoke?: InvokeLike;
  /** Without it installed pose packs are left out. */
  readonly mergePosePacks?: PosePackMerger;
  /** Tagged "CHARACTER". */
  readonly log: PageLogger;
}

export const DEFAULT_AVATAR_ID = "ombrin";

export function builtinCharacterSource(id: string): CharacterSource {
  return { id, origin: "bundled", resolve: (path) => `/characters/${id}/${path}` };
}

/** Every frame URL in the engine is made here; a leading "/" is tolerated. */
export function resolveFrameUrl(character: LoadedCharacter, packPath: string): string {
  return character.resolve(packPath.startsWith("/") ? packPath.slice(1) : packPath);
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function readManifest(source: CharacterSource, fetchText: FetchLike): Promise<unknown> {
  if (source.manifestText !== undefined) {
    try {
      return JSON.parse(source.manifestText);
    } catch (error) {
      throw new CharacterLoadError(`Manifest is not valid JSON: ${reasonOf(error)}`, source.id, {
        cause: error,
      });
    }
  }
  try {
    const response = await fetchText(source.resolve("character.json"));
    if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
    return JSON.parse(await response.text());
  } catch (error) {
    throw new CharacterLoadError(
      `Could not read character manifest: ${reasonOf(error)}`,
      source.id,
      { cause: error },
    );
  }
}

function isPosePackRecord(value: unknown): value is PosePackRecord {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.avatarKey === "string" &&
    typeof record.packId === "string" &&
    typeof record.directory === "string"
  );
}

/** Installed pose packs of a built-in avatar; a failing or missing command counts as none. */
async function installedPosePacks(
  avatarId: string,
  invoke: InvokeLike | undefined,
): Promise<PosePackRecord[]> {
  if (!invoke) return [];
  try {
    const records = await invoke("list_avatar_poses");
    if (!Array.isArray(records)) return [];
    return records.filter(isPosePackRecord).filter((record) => record.avatarKey === avatarId);
  } catch {
    return [];
  }
}

/** Loads a source, or the built-in pack of that id when given a bare id. */
export async function loadCharacter(
  source: CharacterSource | string,
  deps: CharacterLoaderDeps,
): Promise<LoadedCharacter> {
  const resolved = typeof source === "string" ? builtinCharacterSource(source) : source;
  const raw = await readManifest(resolved, deps.fetch);
  const manifest = normaliseManifest(raw, {
    expectedId: resolved.manifestId ?? resolved.id,
    characterId: resolved.id,
    log: deps.log,
  });
  let character: LoadedCharacter = Object.freeze({
    manifest,
    origin: resolved.origin,
    resolve: resolved.resolve,
  });

  // User avatars carry their poses in their own manifest; only built-in packs get merged.
  const packs =
    resolved.origin === "bundled" ? await installedPosePacks(resolved.id, deps.invoke) : [];
  const merge = packs.length > 0 ? deps.mergePosePacks : undefined;
  if (merge) character = merge(character, packs);

  const { name, version } = character.manifest;
  const detail = {
    animations: Object.keys(character.manifest.animations),
    origin: character.origin,
  };
  deps.log.info(
    merge
      ? `Loaded character "${name}" v${version} with ${packs.length} pose pack(s)`
      : `Loaded character "${name}" v${version}`,
    detail,
  );
  return character;
}

export interface AvatarLoaderDeps extends CharacterLoaderDeps {
  /** The avatar catalogue's lookup: an avatar id to its source, or null when unknown. */
  readonly resolveAvatar: (
    avatarId: string,
  ) => CharacterSource | null | Promise<CharacterSource | null>;
  /** What stands in for an avatar that cannot be loaded; the default avatar unless given. */
  readonly fallbackId?: string;
}

export interface LoadedAvatar {
  readonly character: LoadedCharacter;
  /** The id actually loaded: the requested one, or the default after a fallback. */
  readonly avatarId: string;
}

/** Loads an avatar by id, falling back to `fallbackId` (else the default) when it cannot be loaded. */
export async function loadAvatar(avatarId: string, deps: AvatarLoaderDeps): Promise<LoadedAvatar> {
  let failure: unknown;
  try {
    const source = await deps.resolveAvatar(avatarId);
    if (source) return { character: await loadCharacter(source, deps), avatarId };
    failure = new Error(`Avatar "${avatarId}" is not in the catalogue`);
  } catch (error) {
    failure = error;
  }
  deps.log.error(`Avatar "${avatarId}" could not be loaded`, reasonOf(failure));

  if (avatarId === DEFAULT_AVATAR_ID) {
    throw new CharacterLoadError(
      `The default avatar "${DEFAULT_AVATAR_ID}" could not be loaded`,
      DEFAULT_AVATAR_ID,
      { cause: failure },
    );
  }
  const asked = deps.fallbackId ?? DEFAULT_AVATAR_ID;
  const fallbackId = asked === avatarId ? DEFAULT_AVATAR_ID : asked;
  deps.log.warn(`Falling back to "${fallbackId}"`);
  if (fallbackId !== DEFAULT_AVATAR_ID) {
    return loadAvatar(fallbackId, { ...deps, fallbackId: DEFAULT_AVATAR_ID });
  }
  const fallback = (await deps.resolveAvatar(DEFAULT_AVATAR_ID)) ?? DEFAULT_AVATAR_ID;
  return { character: await loadCharacter(fallback, deps), avatarId: DEFAULT_AVATAR_ID };
}
