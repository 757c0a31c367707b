// One character: its current frame, mirrored to the way it faces, and the hitbox that
// takes the pointer. Only the picture follows the animation, so a frame change renders
// one <img> and a still frame renders nothing.
import {
  memo,
  useCallback,
  useRef,
  useSyncExternalStore,
  type MouseEvent,
  type PointerEvent,
} from "react";
import type { Point } from "../../shared/geometry";
import { PressTracker, type HitboxPointerTarget } from "./hitbox-press";
import {
  entranceTransform,
  hitboxStyle,
  isMirrored,
  type EntranceEffect,
  type Facing,
  type HitboxFractions,
} from "./overlay-geometry";

/** What the picture reads: the animation player fits. */
export interface FrameSource {
  getState(): { readonly clip: string; readonly frameUrl: string };
  subscribe(listener: () => void): () => void;
}

export interface FramePictureProps {
  frames: FrameSource;
  /** The way the character currently faces. */
  facing: Facing;
  /** The way the artwork of a clip faces. */
  sourceFacing: (clip: string) => Facing;
}

export const FramePicture = memo(function FramePicture({
  frames,
  facing,
  sourceFacing,
}: FramePictureProps) {
  const subscribe = useCallback((listener: () => void) => frames.subscribe(listener), [frames]);
  const read = useCallback(() => frames.getState(), [frames]);
  // The snapshot object changes only with the frame, so unchanged ticks render nothing.
  const { clip, frameUrl } = useSyncExternalStore(subscribe, read, read);
  if (!frameUrl) return null;
  const mirrored = isMirrored(facing, sourceFacing(clip));
  return (
    <img
      className={mirrored ? "pimblet-frame pimblet-frame--mirrored" : "pimblet-frame"}
      src={frameUrl}
      alt=""
      draggable={false}
    />
  );
});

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

export interface CharacterViewProps extends FramePictureProps {
  /** Placement inside the window (the layout's offset). */
  left: number;
  top: number;
  /** Frame size × render scale. */
  width: number;
  height: number;
  /** Omitted for a character that takes no pointer input (a visiting partner). */
  hitbox?: HitboxFractions | null;
  pointerTarget?: HitboxPointerTarget | null;
  characterPosition?: () => Point;
  /** Lets pointer events pass through the whole character. */
  inert?: boolean;
  opacity?: number;
  entrance?: EntranceEffect | null;
  debug?: boolean;
}

const origin: Point = { x: 0, y: 0 };
const atOrigin = () => origin;

export const CharacterView = memo(function CharacterView({
  frames,
  facing,
  sourceFacing,
  left,
  top,
  width,
  height,
  hitbox = null,
  pointerTarget = null,
  characterPosition = atOrigin,
  inert = false,
  opacity,
  entrance = null,
  debug = false,
}: CharacterViewProps) {
  const classes = ["pimblet-character"];
  if (entrance) classes.push("pimblet-character--clipped");
  if (inert) classes.push("pimblet-character--inert");
  const transform = entranceTransform(entrance, width);
  return (
    <div className={classes.join(" ")} style={{ left, top, width, height, opacity }}>
      <div className="pimblet-character__picture" style={transform ? { transform } : undefined}>
        <FramePicture frames={frames} facing={facing} sourceFacing={sourceFacing} />
        {hitbox && (
          <HitboxArea
            hitbox={hitbox}
            target={pointerTarget}
            characterPosition={characterPosition}
            debug={debug}
          />
        )}
      </div>
    </div>
  );
});
