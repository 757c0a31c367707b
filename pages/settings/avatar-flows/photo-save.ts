// Saving the photo flow's sheet as a new user avatar: the checks before anything is
// written, the folder name, and the catalogue call.
import type { AvatarCatalogue, AvatarEntry } from "../../shared/avatars/avatar-catalogue";
import { directoryName, isUserAvatar } from "../../shared/avatars/avatar-ids";
import type { SliceResult } from "../slicer/slicer-client";

export const NAME_MISSING = "Give your avatar a name.";
export const SHEET_MISSING = "Choose the picture the model gave you back.";

/** A folder name from the display name, free among the listed user avatars. */
export function newDirectoryName(
  name: string,
  avatars: readonly Pick<AvatarEntry, "id">[],
  now: number,
): string {
  const candidate =
    name
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 40) || "avatar";
  const taken = new Set(avatars.filter((a) => isUserAvatar(a.id)).map((a) => directoryName(a.id)));
  if (!taken.has(candidate)) return candidate;
  for (let n = 2; n <= 999; n++) if (!taken.has(`${candidate}-${n}`)) return `${candidate}-${n}`;
  return `${candidate}-${now.toString(36)}`;
}

/** Saves the sheet avatar and resolves with its id; rejects with the message to show. */
export async function savePhotoAvatar(
  catalogue: Pick<AvatarCatalogue, "saveSheetAvatar">,
  avatars: readonly Pick<AvatarEntry, "id">[],
  name: string,
  slice: SliceResult | null,
  now: number,
): Promise<string> {
  const displayName = name.trim();
  if (!displayName) throw new Error(NAME_MISSING);
  if (!slice) throw new Error(SHEET_MISSING);
  return catalogue.saveSheetAvatar({
    directoryName: newDirectoryName(displayName, avatars, now),
    displayName,
    cells: slice.cells.map(({ index, data, isEmpty }) => ({ index, data, isEmpty })),
    cellWidth: slice.cellWidth,
    cellHeight: slice.cellHeight,
    contentBounds: slice.contentBounds,
    baselineY: slice.baselineY,
  });
}
