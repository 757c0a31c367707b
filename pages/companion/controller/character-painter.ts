// The characters are drawn by the core, beneath the page: this module turns what the
// view state and the animation players say into the core's draw list and sends it only
// when something in it changed.
import type { Bridge } from "../../shared/bridge";
import type { Point, Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { EdgeEffect } from "../engine/behaviour-engine";
import type { Direction } from "../engine/movement";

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

const APP_ORIGIN = "pimblet://localhost";

/** The core reads built-in frames by their full app-scheme URL; the loader makes them page-relative. */
export function absoluteFrameUrl(url: string): string {
  return url.startsWith("/") ? APP_ORIGIN + url : url;
}

export function characterDrawing(character: DrawnCharacter): CharacterDrawing | null {
  if (!character.frameUrl) return null;
  const entrance = character.entrance ?? null;
  return {
    frame: absoluteFrameUrl(character.frameUrl),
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

export class CharacterPainter {
  private sent: readonly CharacterDrawing[] | null = null;
  private failing = false;

  /** `log` is tagged "APP". */
  constructor(
    private readonly bridge: Pick<Bridge, "invoke">,
    private readonly log: PageLogger,
  ) {}

  /** Sends the list unless it is the one the core already draws. */
  paint(list: CharacterDrawing[]): void {
    if (this.sent && sameDrawList(this.sent, list)) return;
    this.sent = list;
    this.bridge.invoke("window|draw_characters", { characters: list }).then(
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
