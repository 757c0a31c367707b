// URLs of files the core stores for the user (avatars and pose packs). They are served
// by the asset scheme, which takes the absolute path percent-encoded; the version query
// makes a changed file load again instead of coming from the cache.

export const ASSET_ORIGIN = "asset://localhost";

export function userFileUrl(absolutePath: string, modified: number): string {
  const encoded = absolutePath.split("/").map(encodeURIComponent).join("/");
  const url = ASSET_ORIGIN + (encoded.startsWith("/") ? "" : "/") + encoded;
  return `${url}${url.includes("?") ? "&" : "?"}v=${modified}`;
}
