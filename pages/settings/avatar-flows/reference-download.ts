// "Download reference image": the avatar's thumbnail, read by the page and saved by the
// core into the user's Downloads folder.
import type { PageBridge } from "../shell/page-deps";
import { blobToBase64 } from "./picture-file";

/** "Pimblet Ombrin" -> "pimblet-ombrin-reference.png". */
export function referenceFileName(avatarName: string): string {
  // Separators would make the core refuse the name: they become "-" like blanks.
  return `${avatarName.toLowerCase().replace(/[\s/\\]+/g, "-")}-reference.png`;
}

/** Resolves the saved file's path; rejects with the reason. */
export async function downloadReference(
  thumbnailUrl: string,
  avatarName: string,
  fetchUrl: (url: string) => Promise<Response>,
  invoke: PageBridge["invoke"],
): Promise<string> {
  const response = await fetchUrl(thumbnailUrl);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const dataBase64 = await blobToBase64(await response.blob());
  return invoke<string>("save_download", {
    fileName: referenceFileName(avatarName),
    dataBase64,
  });
}
