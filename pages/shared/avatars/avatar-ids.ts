// Avatar ids as both pages use them: a built-in pack's folder name, or "user:" plus the
// folder name of a user avatar stored by the core.

export { DEFAULT_AVATAR_ID } from "../characters/load-character";
export const USER_AVATAR_PREFIX = "user:";

export function isUserAvatar(id: string): boolean {
  return id.startsWith(USER_AVATAR_PREFIX);
}

export function userAvatarId(directoryName: string): string {
  return USER_AVATAR_PREFIX + directoryName;
}

/** The folder name: the id without its "user:" prefix. */
export function directoryName(id: string): string {
  return isUserAvatar(id) ? id.slice(USER_AVATAR_PREFIX.length) : id;
}
