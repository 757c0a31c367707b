// The folder a new user avatar is stored in, made from the name the user typed. A name
// already in use gets a number, so a new avatar never replaces an existing one.

const MAX_LENGTH = 40;
const MAX_NUMBERED = 999;

/** "My Cat!" -> "my-cat"; a name with no letters or digits -> "avatar". */
export function directoryNameCandidate(name: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, MAX_LENGTH);
  return slug || "avatar";
}

/**
 * The candidate, or the first of candidate-2 … candidate-999 not in `taken`; when all
 * are taken, the candidate and the current time in base 36.
 */
export function newAvatarDirectoryName(
  name: string,
  taken: Iterable<string>,
  now: () => number,
): string {
  const used = new Set(taken);
  const candidate = directoryNameCandidate(name);
  if (!used.has(candidate)) return candidate;
  for (let n = 2; n <= MAX_NUMBERED; n++) {
    const numbered = `${candidate}-${n}`;
    if (!used.has(numbered)) return numbered;
  }
  return `${candidate}-${now().toString(36)}`;
}
