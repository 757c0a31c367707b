// `/characters/index.json`: the list of built-in packs shipped with the program.

export const CHARACTER_INDEX_URL = "/characters/index.json";

export interface CharacterIndexEntry {
  /** The pack's folder name under /characters/. */
  readonly id: string;
  readonly name: string;
  /** Relative to /characters/; absent when the pack has no thumbnail. */
  readonly thumbnail?: string;
}

/** Keeps the usable entries; anything that is not an array lists nothing. */
export function parseCharacterIndex(value: unknown): CharacterIndexEntry[] {
  if (!Array.isArray(value)) return [];
  const entries: CharacterIndexEntry[] = [];
  for (const item of value) {
    if (typeof item !== "object" || item === null || Array.isArray(item)) continue;
    const { id, name, thumbnail } = item as Record<string, unknown>;
    if (typeof id !== "string") continue;
    entries.push({
      id,
      name: typeof name === "string" ? name : id,
      ...(typeof thumbnail === "string" ? { thumbnail } : {}),
    });
  }
  return entries;
}

export function indexThumbnailUrl(entry: CharacterIndexEntry): string | null {
  return entry.thumbnail === undefined ? null : `/characters/${entry.thumbnail}`;
}
