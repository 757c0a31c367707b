// Installed applications as `get_activity_apps` lists them, and how the AI section names
// and filters them.

export interface InstalledApp {
  readonly id: string;
  readonly displayName: string;
  readonly executableName: string;
}

/**
 * The folders an application id lives in, shortened: the drive (if any), "…" and the
 * last four folders, joined by backslashes. The file name itself is left out.
 */
export function shortPath(id: string): string {
  const pieces = id.split(/[/\\]+/).filter((p) => p.length > 0);
  const drive = pieces.length > 0 && /^[A-Za-z]:$/.test(pieces[0]) ? pieces.shift() : undefined;
  const folders = pieces.slice(0, -1).slice(-4);
  return [...(drive ? [drive] : []), "…", ...folders].join("\\");
}

/** The last piece of an id's path: a name for an app the list no longer has. */
export function lastPathPiece(id: string): string {
  const pieces = id.split(/[/\\]+/).filter((p) => p.length > 0);
  return pieces.at(-1) ?? id;
}

export const appOptionLabel = (app: InstalledApp) =>
  `${app.displayName} (${app.executableName}) — ${shortPath(app.id)}`;

/** Apps whose name, executable and id contain the filter text, ignoring case. */
export function filterApps(apps: readonly InstalledApp[], filter: string): InstalledApp[] {
  const wanted = filter.toLowerCase();
  return apps.filter((app) =>
    [app.displayName, app.executableName, app.id].join(" ").toLowerCase().includes(wanted),
  );
}

/** Rules store ids lower-cased, so they are compared that way. */
export const sameAppId = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
