// The moods a still-picture avatar can have, in the order the flow asks for them.
import type { BaseAnimationName } from "../../shared/characters/base-animations";

export interface StillSlot {
  readonly slot: BaseAnimationName;
  readonly label: string;
  readonly hint: string;
}

export const STILL_SLOTS: readonly StillSlot[] = Object.freeze([
  { slot: "idle", label: "Normal", hint: "Standing there. The only one that is required." },
  { slot: "walk", label: "Walking", hint: "Used when it moves across the screen." },
  { slot: "happy", label: "Happy", hint: "Cheerful reminders and reactions to clicks." },
  { slot: "surprised", label: "Surprised", hint: "Eye breaks, and being poked." },
  { slot: "wave", label: "Waving", hint: "How most reminders open." },
  { slot: "drink", label: "Drinking", hint: "The follow-up to a water reminder." },
  { slot: "sleep", label: "Asleep", hint: "Shown when you have been idle a while." },
] as const satisfies readonly StillSlot[]);
