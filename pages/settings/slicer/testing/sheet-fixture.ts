// Sprite sheets drawn by code for tests and benchmarks: a figure per cell (body, head and
// two feet) in the sheet geometry, on flat chroma green or a transparent background.
import type { RgbaImage } from "../slice-sheet";

export type Rgba = readonly [number, number, number, number];

export const CHROMA_GREEN: Rgba = [0x00, 0xb1, 0x40, 255];
export const CLEAR: Rgba = [0, 0, 0, 0];

export function blankImage(width: number, height: number, fill: Rgba = CLEAR): RgbaImage {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < data.length; i += 4) data.set(fill, i);
  return { width, height, data };
}

/** Fills [x0, x1) × [y0, y1), corners rounded to whole pixels. */
export function fillRect(
  image: RgbaImage,
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  colour: Rgba,
): void {
  const [left, top, right, bottom] = [x0, y0, x1, y1].map(Math.round);
  for (let y = Math.max(0, top); y < Math.min(image.height, bottom); y++) {
    for (let x = Math.max(0, left); x < Math.min(image.width, right); x++) {
      image.data.set(colour, (y * image.width + x) * 4);
    }
  }
}

function fillEllipse(
  image: RgbaImage,
  cx: number,
  cy: number,
  rx: number,
  ry: number,
  colour: Rgba,
): void {
  for (let y = Math.floor(cy - ry); y <= Math.ceil(cy + ry); y++) {
    for (let x = Math.floor(cx - rx); x <= Math.ceil(cx + rx); x++) {
      const dx = (x - cx) / rx;
      const dy = (y - cy) / ry;
      if (dx * dx + dy * dy <= 1 && x >= 0 && y >= 0 && x < image.width && y < image.height) {
        image.data.set(colour, (y * image.width + x) * 4);
      }
    }
  }
}

export interface SheetFixture {
  readonly image: RgbaImage;
  /** Drawn pixels of each figure, by cell index. */
  readonly figurePixels: readonly number[];
}

/**
 * A sheet of `columns` × `rows` cells, each holding one figure 0.75 of the cell tall with
 * its feet on the baseline at 0.88, in a colour of its own; the background flat chroma
 * green unless `background` says otherwise.
 */
export function drawSheet(
  width: number,
  height: number,
  columns: number,
  rows: number,
  background: Rgba = CHROMA_GREEN,
): SheetFixture {
  const image = blankImage(width, height, background);
  const cw = width / columns;
  const ch = height / rows;
  const figurePixels: number[] = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      const x = c * cw;
      const y = r * ch;
      const hue = (r * columns + c) * 7;
      const colour: Rgba = [120 + (hue % 120), 40 + ((hue * 3) % 60), 150 + (hue % 90), 255];
      const outline: Rgba = [30, 20, 40, 255];
      const baseline = y + 0.88 * ch;
      const top = baseline - 0.75 * ch;
      const headR = 0.14 * ch;
      // Body, head, and two feet; a dark outline on the body gives edges like drawn art.
      fillEllipse(image, x + cw / 2, top + headR, headR, headR, colour);
      fillRect(image, x + cw * 0.34, top + 2 * headR, x + cw * 0.66, baseline - 0.1 * ch, outline);
      fillRect(image, x + cw * 0.36, top + 2 * headR, x + cw * 0.64, baseline - 0.1 * ch, colour);
      fillRect(image, x + cw * 0.38, baseline - 0.1 * ch, x + cw * 0.46, baseline, outline);
      fillRect(image, x + cw * 0.54, baseline - 0.1 * ch, x + cw * 0.62, baseline, outline);
      let drawn = 0;
      for (let yy = Math.floor(y); yy < Math.floor(y + ch); yy++) {
        for (let xx = Math.floor(x); xx < Math.floor(x + cw); xx++) {
          const i = (yy * width + xx) * 4;
          if (
            image.data[i] !== background[0] ||
            image.data[i + 1] !== background[1] ||
            image.data[i + 2] !== background[2] ||
            image.data[i + 3] !== background[3]
          ) {
            drawn++;
          }
        }
      }
      figurePixels.push(drawn);
    }
  }
  return { image, figurePixels };
}
