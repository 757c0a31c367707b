// Loads the visiting partner's avatar through the avatar catalogue. Unlike the main
// character, a partner that cannot be loaded is not replaced by the default avatar: a
// stand-in could be the main character itself, and two copies of it make no visit.
import { mergePosePacks } from "../../shared/avatars/merge-pose-packs";
import {
  loadCharacter,
  type CharacterSource,
  type FetchLike,
  type InvokeLike,
  type LoadedCharacter,
} from "../../shared/characters/load-character";
import type { PageLogger } from "../../shared/logger";
import type { ClipMap } from "../engine/animation-player";
import { prepareClips } from "../engine/clips";
import type { ImageDecoder } from "../engine/frame-cache";

export interface PartnerAvatar {
  readonly avatarId: string;
  readonly character: LoadedCharacter;
  readonly clips: ClipMap;
}

export interface PartnerSourceDeps {
  readonly fetch: FetchLike;
  readonly invoke: InvokeLike;
  readonly decode: ImageDecoder<unknown>;
  readonly catalogue: { resolve(id: string): Promise<CharacterSource | null> };
  /** Tagged "CHARACTER" and "ANIM". */
  readonly characterLog: PageLogger;
  readonly animLog: PageLogger;
}

/** Rejects when the avatar is unknown, unreadable or has nothing to play. */
export async function loadPartnerAvatar(
  avatarId: string,
  deps: PartnerSourceDeps,
): Promise<PartnerAvatar> {
  const source = await deps.catalogue.resolve(avatarId);
  if (!source) throw new Error(`Avatar "${avatarId}" is not in the catalogue`);
  const character = await loadCharacter(source, {
    fetch: deps.fetch,
    invoke: deps.invoke,
    mergePosePacks,
    log: deps.characterLog,
  });
  const { clips } = await prepareClips(character, { decode: deps.decode, log: deps.animLog });
  if (clips.size === 0) throw new Error(`Avatar "${avatarId}" has no playable animation`);
  return { avatarId, character, clips };
}
