// What the pickers need of an avatar: the avatar catalogue's entries fit.
import type { AvatarEntry } from "../shared/avatars/avatar-catalogue";

export type AvatarOption = Pick<AvatarEntry, "id" | "name" | "slots">;
