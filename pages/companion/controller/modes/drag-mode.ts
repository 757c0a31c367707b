// The user carries the character (or it is still held after a drag): free behaviour
// goes on, but nothing follows the cursor to another display meanwhile.
import type { ControllerMode, ModeContext } from "./controller-mode";
import { freeNextDue, freeStep } from "./free-mode";

export function isDragged(context: ModeContext): boolean {
  return context.pointer.isDragging || context.movement.getSnapshot().mode === "held";
}

export function dragMode(context: ModeContext): ControllerMode {
  return {
    name: "drag",
    isActive: () => isDragged(context),
    update: (delta) => freeStep(context, delta, true),
    nextDue: () => freeNextDue(context, true),
  };
}
