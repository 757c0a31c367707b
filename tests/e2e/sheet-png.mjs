// Sprite sheets drawn for end-to-end tests and benchmarks: on flat chroma green, a figure
// per cell (head, body, two feet) in a colour of its own, feet on the baseline at 0.88.
import { PNG } from "pngjs";

export const GREEN = [0x00, 0xb1, 0x40];

/** The figure colour of cell `index`. */
export const figureColour = (index) => [150 + ((index * 7) % 100), 40 + ((index * 5) % 60), 170];

export function sheetPng(width = 4096, height = 2048, columns = 8, rows = 4) {
  const png = new PNG({ width, height });
  const put = (x0, y0, x1, y1, [r, g, b]) => {
    for (let y = Math.round(y0); y < Math.round(y1); y++) {
      for (let x = Math.round(x0); x < Math.round(x1); x++) {
        png.data.set([r, g, b, 255], (y * width + x) * 4);
      }
    }
  };
  put(0, 0, width, height, GREEN);
  const cw = width / columns;
  const ch = height / rows;
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      const x = c * cw;
      const base = r * ch + 0.88 * ch;
      const top = base - 0.75 * ch;
      const colour = figureColour(r * columns + c);
      put(x + cw * 0.38, top, x + cw * 0.62, top + 0.25 * ch, colour); // head
      put(x + cw * 0.33, top + 0.25 * ch, x + cw * 0.67, base - 0.1 * ch, colour); // body
      put(x + cw * 0.38, base - 0.1 * ch, x + cw * 0.46, base, [40, 30, 50]); // feet
      put(x + cw * 0.54, base - 0.1 * ch, x + cw * 0.62, base, [40, 30, 50]);
    }
  }
  return PNG.sync.write(png);
}
