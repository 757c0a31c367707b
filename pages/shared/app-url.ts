// Pages name the app's own files by path ("/characters/…"); the core and the script host's
// fetch take them as full app-scheme URLs.
export const APP_ORIGIN = "pimblet://localhost";

/** A path from the app's root as its app-scheme URL; any other URL as it is. */
export function appUrl(url: string): string {
  return url.startsWith("/") ? APP_ORIGIN + url : url;
}
