// The avatars the pickers offer: the built-in packs listed in /characters/index.json,
// each with the animation names (slots) its manifest declares. User avatars join this
// list when the avatar catalogue lands.
import { CHARACTER_INDEX_URL, parseCharacterIndex } from "../shared/characters/character-index";
import { usablePackPath } from "../shared/characters/pack-path";

export interface AvatarOption {
  readonly id: string;
  readonly name: string;
  readonly slots: readonly string[];
}

export type FetchText = (url: string) => Promise<{ ok: boolean; status: number; json(): Promise<unknown> }>;

async function readJson(fetchText: FetchText, url: string): Promise<unknown> {
  const response = await fetchText(url);
  if (!response.ok) throw new Error(`${url} answered ${response.status}`);
  return response.json();
}

/** Fails when the index cannot be read; a pack whose manifest cannot be read has no slots. */
export async function listBuiltInAvatars(fetchText: FetchText): Promise<AvatarOption[]> {
  const entries = parseCharacterIndex(await readJson(fetchText, CHARACTER_INDEX_URL));
  const options: AvatarOption[] = [];
  for (const entry of entries) {
    const folder = usablePackPath(entry.id);
    if (folder === null) continue;
    let slots: string[] = [];
    try {
      const manifest = await readJson(fetchText, `/characters/${folder}/character.json`);
      const animations = (manifest as { animations?: unknown } | null)?.animations;
      if (animations && typeof animations === "object" && !Array.isArray(animations)) {
        slots = Object.keys(animations);
      }
    } catch {
      // Listed without poses of its own; the picker still offers the fixed choices.
    }
    options.push({ id: entry.id, name: entry.name, slots });
  }
  return options;
}
