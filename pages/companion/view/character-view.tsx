// The main character's place in the page: the hitbox that takes the pointer. The
// picture itself is drawn by the core beneath the page, so a new frame renders nothing
// here.
import { memo, useRef, type MouseEvent, type PointerEvent } from "react";
import type { Point } from "../../shared/geometry";
import type { EntranceEffect, HitboxFractions } from "../engine/overlay-geometry";
import type { HitboxPointerTarget } from "../engine/pointer-interaction";
import { PressTracker } from "../engine/press-tracker";
import { entranceTransform, hitboxStyle } from "./overlay-style";

export interface HitboxAreaProps {
  hitbox: HitboxFractions;
  target: HitboxPointerTarget | null;
  /** The character's logical position when the press starts. */
  characterPosition: () => Point;
  debug: boolean;
}

export const HitboxArea = memo(function HitboxArea({
  hitbox,
  target,
  characterPosition,
  debug,
}: HitboxAreaProps) {
  const press = useRef<PressTracker | null>(null);
  press.current ??= new PressTracker();

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    const point = { x: event.screenX, y: event.screenY };
    press.current!.press(point);
    target?.handlePointerDown(event.button, point, characterPosition());
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (press.current!.pressed) press.current!.move({ x: event.screenX, y: event.screenY });
  };
  const end = (event: PointerEvent<HTMLDivElement>, cancelled: boolean) => {
    const moved = press.current!.release();
    if (event.currentTarget.hasPointerCapture(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    // A cancelled press still ends a drag, but must not count as a click.
    if (moved !== null) target?.handlePointerUp(moved || cancelled);
  };
  const onContextMenu = (event: MouseEvent) => event.preventDefault();

  return (
    <div
      className={debug ? "pimblet-hitbox pimblet-hitbox--debug" : "pimblet-hitbox"}
      style={hitboxStyle(hitbox)}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={(event) => end(event, false)}
      onPointerCancel={(event) => end(event, true)}
      onContextMenu={onContextMenu}
    />
  );
});

export interface CharacterViewProps {
  /** Placement inside the window (the layout's offset). */
  left: number;
  top: number;
  /** Frame size × render scale. */
  width: number;
  height: number;
  hitbox: HitboxFractions;
  pointerTarget?: HitboxPointerTarget | null;
  characterPosition?: () => Point;
  /** Lets pointer events pass through the whole character. */
  inert?: boolean;
  entrance?: EntranceEffect | null;
  debug?: boolean;
}

const origin: Point = { x: 0, y: 0 };
const atOrigin = () => origin;

export const CharacterView = memo(function CharacterView({
  left,
  top,
  width,
  height,
  hitbox,
  pointerTarget = null,
  characterPosition = atOrigin,
  inert = false,
  entrance = null,
  debug = false,
}: CharacterViewProps) {
  const classes = ["pimblet-character"];
  if (entrance) classes.push("pimblet-character--clipped");
  if (inert) classes.push("pimblet-character--inert");
  const transform = entranceTransform(entrance, width);
  return (
    <div className={classes.join(" ")} style={{ left, top, width, height }}>
      {/* The hitbox follows the picture's entrance shift, as the drawn picture does. */}
      <div className="pimblet-character__picture" style={transform ? { transform } : undefined}>
        <HitboxArea
          hitbox={hitbox}
          target={pointerTarget}
          characterPosition={characterPosition}
          debug={debug}
        />
      </div>
    </div>
  );
});
