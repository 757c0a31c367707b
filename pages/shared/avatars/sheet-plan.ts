// The sprite sheet an avatar is cut from: three rows of eight-frame loops, then a row of
// eight single poses. The cells are named after the animation they become.
import type { BaseAnimationName } from "../characters/base-animations";

export type SheetRow =
  | {
      readonly kind: "loop";
      readonly slot: BaseAnimationName;
      readonly fps: number;
      readonly cells: number;
    }
  | { readonly kind: "poses"; readonly slots: readonly BaseAnimationName[] };

export const SHEET_PLAN: readonly SheetRow[] = Object.freeze([
  { kind: "loop", slot: "idle", fps: 6, cells: 8 },
  { kind: "loop", slot: "walk", fps: 8, cells: 8 },
  { kind: "loop", slot: "wave", fps: 6, cells: 8 },
  {
    kind: "poses",
    slots: ["jump", "fall", "land", "happy", "surprised", "drink", "dragged", "sleep"],
  },
] as const);

export function rowCellCount(row: SheetRow): number {
  return row.kind === "loop" ? row.cells : row.slots.length;
}
