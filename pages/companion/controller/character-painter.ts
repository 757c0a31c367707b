// The characters and the speech bubble are drawn by the core, beneath the page: this
// module turns what the view state and the animation players say into the core's draw
// list and sends it only when something in it changed. The list names the window size it
// was laid out for, so the core shows it only once the window has that size.
import { appUrl } from "../../shared/app-url";
import type { Bridge } from "../../shared/bridge";
import type { Point, Rect, Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { EdgeEffect } from "../engine/behaviour-engine";
import type { Direction } from "../engine/movement";
import type { CompanionLayout } from "../engine/window-layout";
import { bubbleBox, bubbleDisplayText } from "../engine/overlay-geometry";
import type { BubbleAction } from "../reminders/bubble-actions";
import { sameRect } from "./view-state";

/** One entry of `window|draw_characters`, in the window's logical pixels. */
export interface CharacterDrawing {
  readonly frame: string;
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly mirrored: boolean;
  readonly opacity: number;
  readonly clip: boolean;
  /** Horizontal shift as a fraction of the width. */
  readonly offset: number;
  /** Degrees about the bottom centre. */
  readonly tilt: number;
}

/** The speech bubble's area (the body sits at its bottom), in the window's logical pixels. */
export interface BubbleDrawing {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  /** Where the tail points, inside the window. */
  readonly tailX: number;
  readonly text: string;
  /** Buttons in a row under the text; the core sends `bubble:action` when one is pressed. */
  readonly actions?: readonly BubbleAction[];
}

/**
 * What goes with the characters: the bubble, the window size the list is laid out for and
 * the main character's hitbox (the window's input shape; none: every click passes through).
 */
export interface DrawScene {
  readonly bubble: BubbleDrawing | null;
  readonly windowSize?: Size;
  readonly hitbox?: Rect | null;
}

/** The bubble as the layout places it, with the text as it shows; null without text. */
export function bubbleDrawing(
  layout: CompanionLayout,
  text: string | null | undefined,
  actions: readonly BubbleAction[] = [],
): BubbleDrawing | null {
  const shown = bubbleDisplayText(text);
  const box = shown ? bubbleBox(layout) : null;
  if (!box) return null;
  const drawing = {
    x: box.left,
    y: box.top,
    width: box.width,
    height: box.height,
    tailX: box.left + box.tailX,
    text: shown,
  };
  return actions.length > 0 ? { ...drawing, actions } : drawing;
}

const sameActions = (
  a: readonly BubbleAction[] | undefined,
  b: readonly BubbleAction[] | undefined,
): boolean =>
  (a?.length ?? 0) === (b?.length ?? 0) &&
  (a ?? []).every((action, i) => action.id === b?.[i]?.id && action.label === b[i].label);

const sameBubble = (a: BubbleDrawing | null, b: BubbleDrawing | null): boolean =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.x === b.x &&
    a.y === b.y &&
    a.width === b.width &&
    a.height === b.height &&
    a.tailX === b.tailX &&
    a.text === b.text &&
    sameActions(a.actions, b.actions));

const sameHitbox = (a: Rect | null | undefined, b: Rect | null | undefined): boolean =>
  a === b || (!a && !b) || (!!a && !!b && sameRect(a, b));

const sameScene = (a: DrawScene, b: DrawScene): boolean =>
  sameBubble(a.bubble, b.bubble) &&
  sameHitbox(a.hitbox, b.hitbox) &&
  Math.round(a.windowSize?.width ?? -1) === Math.round(b.windowSize?.width ?? -1) &&
  Math.round(a.windowSize?.height ?? -1) === Math.round(b.windowSize?.height ?? -1);

export interface DrawnCharacter {
  /** The player's current frame URL; nothing is drawn without one. */
  readonly frameUrl: string;
  /** Where the character's box sits in the window (the layout's offset). */
  readonly at: Point;
  /** Frame size × render scale. */
  readonly size: Size;
  readonly mirrored: boolean;
  readonly opacity?: number;
  readonly entrance?: EdgeEffect | null;
}

/** The artwork faces one way and the character another: the picture is flipped. */
export const isMirrored = (facing: Direction, sourceFacing: Direction): boolean =>
  facing !== sourceFacing;

export function characterDrawing(character: DrawnCharacter): CharacterDrawing | null {
  if (!character.frameUrl) return null;
  const entrance = character.entrance ?? null;
  return {
    // The core reads built-in frames by their full URL; the loader makes them page-relative.
    frame: appUrl(character.frameUrl),
    x: character.at.x,
    y: character.at.y,
    width: character.size.width,
    height: character.size.height,
    mirrored: character.mirrored,
    opacity: character.opacity ?? 1,
    clip: entrance !== null,
    offset: entrance?.offset ?? 0,
    tilt: entrance?.tilt ?? 0,
  };
}

/** Drawing order: a visiting partner first, the main character last (on top). */
export function drawList(
  main: DrawnCharacter | null,
  partner: DrawnCharacter | null = null,
): CharacterDrawing[] {
  const list: CharacterDrawing[] = [];
  for (const character of [partner, main]) {
    const drawing = character && characterDrawing(character);
    if (drawing) list.push(drawing);
  }
  return list;
}

function sameDrawing(a: CharacterDrawing, b: CharacterDrawing): boolean {
  return (
    a.frame === b.frame &&
    a.x === b.x &&
    a.y === b.y &&
    a.width === b.width &&
    a.height === b.height &&
    a.mirrored === b.mirrored &&
    a.opacity === b.opacity &&
    a.clip === b.clip &&
    a.offset === b.offset &&
    a.tilt === b.tilt
  );
}

export function sameDrawList(a: readonly CharacterDrawing[], b: readonly CharacterDrawing[]) {
  return a.length === b.length && a.every((drawing, i) => sameDrawing(drawing, b[i]));
}

const NO_SCENE: DrawScene = { bubble: null };

export class CharacterPainter {
  private sent: readonly CharacterDrawing[] | null = null;
  private sentScene: DrawScene = NO_SCENE;
  private failing = false;

  /** `log` is tagged "APP". */
  constructor(
    private readonly bridge: Pick<Bridge, "invoke">,
    private readonly log: PageLogger,
  ) {}

  /** Sends the list unless it is the one the core already draws. */
  paint(list: CharacterDrawing[], scene: DrawScene = NO_SCENE): void {
    if (this.sent && sameDrawList(this.sent, list) && sameScene(this.sentScene, scene)) return;
    this.sent = list;
    this.sentScene = scene;
    const args: Record<string, unknown> = {
      characters: list,
      bubble: scene.bubble,
      hitbox: scene.hitbox ?? null,
    };
    if (scene.windowSize) {
      // The window is set to the layout's size rounded to whole pixels.
      args.windowWidth = Math.round(scene.windowSize.width);
      args.windowHeight = Math.round(scene.windowSize.height);
    }
    this.bridge.invoke("window|draw_characters", args).then(
      () => {
        this.failing = false;
      },
      (error: unknown) => {
        // The next change sends again; one line per run of failures.
        if (this.sent === list) this.sent = null;
        if (!this.failing) this.log.error("Failed to draw the character", error);
        this.failing = true;
      },
    );
  }
}
