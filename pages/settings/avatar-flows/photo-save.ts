// Saving the photo flow's sheet as a new user avatar: the checks before anything is
// written and the catalogue call.
import type { AvatarCatalogue, AvatarEntry } from "../../shared/avatars/avatar-catalogue";
import { directoryName, isUserAvatar } from "../../shared/avatars/avatar-ids";
import type { SliceResult } from "../slicer/slicer-client";
import { newAvatarDirectoryName } from "./directory-name";

export const NAME_MISSING = "Give your avatar a name.";
export const SHEET_MISSING = "Choose the picture the model gave you back.";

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
    directoryName: newAvatarDirectoryName(
      displayName,
      avatars.filter((a) => isUserAvatar(a.id)).map((a) => directoryName(a.id)),
      () => now,
    ),
    displayName,
    cells: slice.cells.map(({ index, data, isEmpty }) => ({ index, data, isEmpty })),
    cellWidth: slice.cellWidth,
    cellHeight: slice.cellHeight,
    contentBounds: slice.contentBounds,
    baselineY: slice.baselineY,
  });
}
