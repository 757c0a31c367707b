// Paths inside a character pack. A manifest comes from the user's disk or an image
// model, so every path is checked before it is turned into a URL.

const MAX_PACK_PATH_LENGTH = 255;

/** The trimmed path when `value` is a usable pack path, otherwise null. */
export function usablePackPath(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const path = value.trim();
  if (path.length === 0 || path.length > MAX_PACK_PATH_LENGTH) return null;
  if (path.startsWith("/")) return null;
  if (/[\\:\0]/.test(path)) return null;
  const segments = path.split("/");
  if (segments.some((segment) => segment === "" || segment === "." || segment === "..")) {
    return null;
  }
  return path;
}
