// The choices of an editor's "Pose" picker: seven fixed ones, then the extra poses of
// the avatar that will deliver the item.
import { BASE_ANIMATION_NAMES } from "../../shared/characters/base-animations";
import { POSE_TEXTS } from "../../shared/avatars/pose-texts";
import { POSES, isPoseId } from "../../shared/poses";
import type { AvatarOption } from "../avatar-options";

export interface Choice<V = string> {
  readonly value: V;
  readonly label: string;
}

const FIXED: readonly Choice[] = [
  { value: "", label: "Default" },
  { value: "wave", label: "Wave" },
  { value: "happy", label: "Happy" },
  { value: "surprised", label: "Surprised" },
  { value: "drink", label: "Drink" },
  { value: "sleep", label: "Sleep" },
  { value: "jump", label: "Jump" },
];

const BASE = new Set<string>(BASE_ANIMATION_NAMES);
const custom = (name: string) => `${isPoseId(name) ? POSE_TEXTS[name].label : name} (Custom)`;

/**
 * `itemAvatarId` is the item's own avatar (null: whoever is on screen), `wornAvatarId`
 * the one in `character.characterId`; `current` is the item's animation ("" for none).
 */
export function poseChoices(
  avatars: readonly AvatarOption[],
  itemAvatarId: string | null,
  wornAvatarId: string,
  current: string,
): Choice[] {
  const choices = [...FIXED];
  const wanted = itemAvatarId ?? wornAvatarId;
  const avatar = avatars.find((a) => a.id === wanted) ?? avatars[0];
  if (avatar) {
    const extra = avatar.slots.filter((slot) => !BASE.has(slot));
    for (const pose of POSES) {
      if (extra.includes(pose.id)) choices.push({ value: pose.id, label: custom(pose.id) });
    }
    for (const slot of extra) {
      if (!isPoseId(slot)) choices.push({ value: slot, label: custom(slot) });
    }
  }
  if (!choices.some((c) => c.value === current))
    choices.push({ value: current, label: custom(current) });
  return choices;
}

const RULE_FIXED: readonly Choice[] = [
  { value: "happy", label: "Happy" },
  { value: "surprised", label: "Surprised" },
  { value: "wave", label: "Wave" },
  { value: "drink", label: "Drink" },
  { value: "sleep", label: "Sleep" },
  { value: "jump", label: "Jump" },
];

/**
 * The choices of an activity pose rule's "Pose" picker: six fixed ones, then the whole
 * pose catalogue, since a rule fires for whichever avatar is worn at the time. A stored
 * pose outside both stays listed, so the picker never shows something else.
 */
export function rulePoseChoices(current: string): Choice[] {
  const choices = [...RULE_FIXED, ...POSES.map((p) => ({ value: p.id, label: custom(p.id) }))];
  if (!choices.some((c) => c.value === current))
    choices.push({ value: current, label: custom(current) });
  return choices;
}
