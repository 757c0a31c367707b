// Reading rules shared by the repositories: a row with odd values still gives a
// usable record, so a hand-edited or half-migrated database never stops a page.

export function finiteOr<T>(value: unknown, fallback: T): number | T {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

/** Any stored value other than 0 (NULL included) counts as true. */
export function flag(value: unknown): boolean {
  return value !== 0;
}

export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value.length > 0 ? value : undefined;
}

export function bit(value: boolean): 0 | 1 {
  return value ? 1 : 0;
}
