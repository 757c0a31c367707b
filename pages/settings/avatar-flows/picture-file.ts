// Picture files the user chooses for an avatar: checked by name and size before their
// bytes are read, then encoded as the core takes them (standard base64).

export const PICTURE_ACCEPT = ".png,.gif,.webp,.jpg,.jpeg";
export const MAX_PICTURE_BYTES = 8 * 1024 * 1024;

export type PictureExtension = "png" | "gif" | "webp" | "jpg";

export interface PictureFile {
  readonly extension: PictureExtension;
  /** The bytes in standard base64. */
  readonly data: string;
}

/** What a picture file must be, as the message shown when it is not; null when it is fine. */
export function pictureFileProblem(file: { name: string; size: number }): string | null {
  const quoted = `"${file.name}"`;
  if (file.size === 0) return `${quoted} is empty.`;
  if (file.size > MAX_PICTURE_BYTES) return `${quoted} is larger than 8 MB.`;
  if (pictureExtension(file.name) === null) return `${quoted} is not a PNG, GIF, WebP or JPEG.`;
  return null;
}

/** The stored extension from the name's last one, lower-cased; jpeg is stored as jpg. */
export function pictureExtension(name: string): PictureExtension | null {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return null;
  const extension = name.slice(dot + 1).toLowerCase();
  if (extension === "jpeg") return "jpg";
  return extension === "png" || extension === "gif" || extension === "webp" || extension === "jpg"
    ? extension
    : null;
}

/** Checks then reads a chosen file; rejects with the message to show. */
export async function readPictureFile(file: File): Promise<PictureFile> {
  const problem = pictureFileProblem(file);
  if (problem) throw new Error(problem);
  const extension = pictureExtension(file.name) as PictureExtension;
  return { extension, data: bytesToBase64(new Uint8Array(await file.arrayBuffer())) };
}

export async function blobToBase64(blob: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}

export function bytesToBase64(bytes: Uint8Array): string {
  // In slices: String.fromCharCode takes its characters as arguments.
  const CHUNK = 0x8000;
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}
