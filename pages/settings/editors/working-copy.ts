// An editor's working copy: dirty when it is new or differs from the saved item in any
// field (compared as JSON), saveable only when dirty, valid and not already saving.

export type Problems = Readonly<Record<string, string>>;

export function isDirty<T extends object>(saved: T | null, working: T): boolean {
  if (saved === null) return true;
  const a = saved as Record<string, unknown>;
  const b = working as Record<string, unknown>;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if (JSON.stringify(a[key] ?? null) !== JSON.stringify(b[key] ?? null)) return true;
  }
  return false;
}

export function canSave<T extends object>(
  saved: T | null,
  working: T,
  saving: boolean,
  problems: Problems,
): boolean {
  return !saving && Object.keys(problems).length === 0 && isDirty(saved, working);
}

export const NAME_MAX_LENGTH = 60;
export const MESSAGE_MAX_LENGTH = 280;

/** A short message for a name field, or nothing when it is fine. */
export function nameProblem(text: string, what: string): string | undefined {
  if (text.trim().length === 0) return `Give the ${what} a name`;
  if (text.length > NAME_MAX_LENGTH)
    return `Keep it to ${NAME_MAX_LENGTH} characters (now ${text.length})`;
  return undefined;
}

export function messageProblem(text: string, required: boolean): string | undefined {
  if (required && text.trim().length === 0) return "Write what it should say";
  if (text.length > MESSAGE_MAX_LENGTH)
    return `Keep it to ${MESSAGE_MAX_LENGTH} characters (now ${text.length})`;
  return undefined;
}

/** Drops the undefined entries, so an empty object means "no problems". */
export function problems(entries: Record<string, string | undefined>): Problems {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(entries)) if (value !== undefined) out[key] = value;
  return out;
}
