// The pointer as the core reports it to the companion script: a press inside the window's
// input shape (the hitbox), the motion while it is held (the core keeps a grab) and the
// release. Fed to the pointer interaction exactly as the page's hitbox element fed it.
import type { Bridge, Unlisten } from "../../shared/bridge";
import type { Point } from "../../shared/geometry";
import type { HitboxPointerTarget } from "../engine/pointer-interaction";
import { PressTracker } from "../engine/press-tracker";

export const POINTER_PRESS_EVENT = "pointer:press";
export const POINTER_MOTION_EVENT = "pointer:motion";
export const POINTER_RELEASE_EVENT = "pointer:release";

/** Screen coordinates in logical pixels, or null when the payload has none. */
function pointOf(payload: unknown): Point | null {
  const { x, y } = (payload ?? {}) as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" ? { x, y } : null;
}

/**
 * Listens for the core's pointer events until the returned function is called.
 * `characterPosition` is read when a press starts (the drag keeps the offset to it).
 */
export function listenToPointer(
  bridge: Pick<Bridge, "listen">,
  target: HitboxPointerTarget,
  characterPosition: () => Point,
): Unlisten {
  const press = new PressTracker();
  const stops = [
    bridge.listen(POINTER_PRESS_EVENT, (payload) => {
      const point = pointOf(payload);
      const { button } = (payload ?? {}) as { button?: unknown };
      if (!point || typeof button !== "number") return;
      press.press(point);
      target.handlePointerDown(button, point, characterPosition());
    }),
    bridge.listen(POINTER_MOTION_EVENT, (payload) => {
      const point = pointOf(payload);
      if (point && press.pressed) press.move(point);
    }),
    bridge.listen(POINTER_RELEASE_EVENT, (payload) => {
      // Where it was let go counts as a move, in case no motion reported it.
      const point = pointOf(payload);
      if (point && press.pressed) press.move(point);
      const moved = press.release();
      const { cancelled } = (payload ?? {}) as { cancelled?: unknown };
      // A cancelled press still ends a drag, but must not count as a click.
      if (moved !== null) target.handlePointerUp(moved || cancelled === true);
    }),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}
