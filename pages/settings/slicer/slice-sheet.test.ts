import { PNG } from "pngjs";
import { describe, expect, it } from "vitest";
import { crc32, encodePng } from "./png-encoder";
import {
  findRowEdges,
  removeBackground,
  removeGreenFringe,
  sliceSheetPixels,
  type RgbaImage,
  type SliceOptions,
} from "./slice-sheet";
import {
  blankImage,
  CHROMA_GREEN,
  CLEAR,
  drawSheet,
  fillRect,
  type Rgba,
} from "./testing/sheet-fixture";

const GRID_8X4: SliceOptions = {
  columns: 8,
  rows: 4,
  removeBackground: true,
  optimizeBackground: false,
};

const alphaAt = (image: RgbaImage, x: number, y: number) =>
  image.data[(y * image.width + x) * 4 + 3];

function decode(png: Uint8Array) {
  return PNG.sync.read(Buffer.from(png));
}

function drawnIn(png: Uint8Array): number {
  const { data } = decode(png);
  let drawn = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] > 16) drawn++;
  return drawn;
}

describe("background removal", () => {
  it("leaves a sheet whose corners are already transparent untouched", async () => {
    const { image } = drawSheet(256, 128, 8, 4, CLEAR);
    // A green blob against the border would be taken if the erase ran at all.
    fillRect(image, 0, 40, 6, 60, CHROMA_GREEN);
    const before = new Uint8ClampedArray(image.data);
    expect(removeBackground(image, 72)).toBe(false);
    expect(image.data).toEqual(before);
    const result = await sliceSheetPixels(image, GRID_8X4);
    expect(result.removedBackground).toBe(false);
  }, 60_000);

  it("takes a flat #00B140 background off and keeps the figures", async () => {
    const { image, figurePixels } = drawSheet(256, 128, 8, 4);
    const result = await sliceSheetPixels(image, GRID_8X4);
    expect(result.removedBackground).toBe(true);
    expect(result.cells).toHaveLength(32);
    expect(result.cells.map((cell) => drawnIn(cell.png))).toEqual(figurePixels);
    expect(result.cells.every((cell) => !cell.isEmpty)).toBe(true);
    // The input is the caller's: slicing works on a copy.
    expect(alphaAt(image, 0, 0)).toBe(255);
  });

  it("keeps a border of more than four colours, and a tolerance that would erase nearly all", () => {
    const striped = drawSheet(256, 128, 8, 4).image;
    const stripes: Rgba[] = [
      [255, 0, 0, 255],
      [0, 0, 255, 255],
      [255, 255, 0, 255],
      [0, 255, 255, 255],
      [128, 128, 128, 255],
    ];
    stripes.forEach((colour, i) => fillRect(striped, i * 40, 0, i * 40 + 40, 2, colour));
    const coarse = drawSheet(256, 128, 8, 4).image;
    for (const [image, tolerance] of [
      [striped, 72],
      [coarse, 500],
    ] as const) {
      const before = new Uint8ClampedArray(image.data);
      expect(removeBackground(image, tolerance)).toBe(false);
      expect(image.data).toEqual(before);
    }
    // Four colours are still a background.
    const four = drawSheet(256, 128, 8, 4).image;
    stripes.slice(0, 3).forEach((colour, i) => fillRect(four, i * 40, 0, i * 40 + 40, 2, colour));
    expect(removeBackground(four, 72)).toBe(true);
  }, 60_000);

  it("reaches only the background connected to the border", () => {
    const image = blankImage(40, 40, CHROMA_GREEN);
    fillRect(image, 10, 10, 30, 30, [200, 50, 50, 255]);
    fillRect(image, 15, 15, 25, 25, CHROMA_GREEN); // a green hole inside the figure
    expect(removeBackground(image, 72)).toBe(true);
    expect(alphaAt(image, 0, 0)).toBe(0);
    expect(alphaAt(image, 20, 20)).toBe(255);
    expect(alphaAt(image, 12, 12)).toBe(255);
  });

  it("fades the green fringe by greenness and brightness", () => {
    const cases: Array<[Rgba, Rgba]> = [
      [
        [0, 177, 64, 255],
        [0, 0, 0, 0],
      ], // pure key colour
      [
        [100, 120, 90, 255],
        [100, 100, 90, 182],
      ], // a green tinge: f = 8/28
      [
        [200, 100, 50, 255],
        [200, 100, 50, 255],
      ], // not green-dominant
      [
        [10, 50, 20, 255],
        [10, 20, 20, 255],
      ], // dark green: brightness 0, only the hue moves
      [
        [0, 0, 0, 0],
        [0, 0, 0, 0],
      ],
    ];
    const image = blankImage(cases.length, 1);
    cases.forEach(([input], i) => image.data.set(input, i * 4));
    expect(removeGreenFringe(image)).toBe(3);
    expect(cases.map((_, i) => [...image.data.subarray(i * 4, i * 4 + 4)])).toEqual(
      cases.map(([, expected]) => expected),
    );
  });
});

describe("row edges and fragments", () => {
  it("moves a row edge to the nearest empty pixel row, upper first", () => {
    const counts = new Int32Array(128).fill(5);
    counts.fill(0, 71, 80);
    counts[57] = 0; // as near as 71 (7 away from 64), and above it: preferred
    expect(findRowEdges(counts, 2)).toEqual([0, 57, 128]);
    counts[57] = 5;
    expect(findRowEdges(counts, 2)).toEqual([0, 71, 128]);
    // Nothing empty within 0.45 of a row: the least drawn row within 0.15, nearest first.
    const busy = new Int32Array(128).fill(9);
    busy.fill(3, 61, 66);
    expect(findRowEdges(busy, 2)).toEqual([0, 64, 128]);
  });

  it("keeps feet that cross into the next row and clears a foot tip the cut left behind", async () => {
    // Two columns × two rows of 64 px on a transparent sheet.
    const ink: Rgba = [90, 60, 160, 255];
    const options = { columns: 2, rows: 2, removeBackground: true, optimizeBackground: false };
    // Column 0's upper figure reaches y 70 with empty rows below: that band's edge moves
    // down to 71 and the figure stays whole. Cells share one bottom: the lower figure of
    // that column (band rows 71 to 127) keeps its distance from the sheet's bottom edge.
    const crossing = blankImage(128, 128);
    fillRect(crossing, 10, 10, 41, 71, ink);
    fillRect(crossing, 20, 80, 45, 120, ink);
    fillRect(crossing, 74, 10, 104, 61, ink);
    fillRect(crossing, 84, 80, 104, 120, ink);
    const moved = await sliceSheetPixels(crossing, options);
    expect(moved.summary.detail.rowEdges).toEqual([
      [0, 71],
      [64, 128],
    ]);
    expect(moved.cellHeight).toBe(71);
    expect(drawnIn(moved.cells[0].png)).toBe(31 * 61);
    const lower = decode(moved.cells[2].png);
    expect(lower.height).toBe(71);
    expect(lower.data[((80 - 128 + 71) * 64 + 30) * 4 + 3]).toBe(255);
    expect(lower.data[((79 - 128 + 71) * 64 + 30) * 4 + 3]).toBe(0);
    expect(moved.summary.message).toBe("Sliced a sheet into 4 cell(s) of 64×71");
    expect(moved.summary.detail.evenRowEdges).toEqual([0, 64, 128]);
    expect(moved.baselineY).toBe(1);

    // Column 1's lower figure overlaps the upper one's feet in height, so no empty row is
    // near: the cut stays at 64 and the feet's last seven rows land at the top of the cell
    // below, where they are cleared as a fragment.
    const overlapping = blankImage(128, 128);
    fillRect(overlapping, 10, 10, 41, 60, ink);
    fillRect(overlapping, 20, 80, 45, 120, ink);
    fillRect(overlapping, 74, 10, 104, 61, ink); // body
    fillRect(overlapping, 76, 61, 79, 71, ink); // foot
    fillRect(overlapping, 94, 66, 115, 121, ink); // the figure below
    const cleaned = await sliceSheetPixels(overlapping, options);
    expect(cleaned.summary.detail.rowEdges).toEqual([
      [0, 64],
      [64, 128],
    ]);
    expect(drawnIn(cleaned.cells[1].png)).toBe(30 * 51 + 3 * 3);
    expect(drawnIn(cleaned.cells[3].png)).toBe(21 * 55);
    expect(cleaned.summary.detail.fragmentPixelsRemoved).toBe(21);
    expect(cleaned.contentBounds).toEqual({ left: 10, top: 2, right: 51, bottom: 64 });
  });
});

describe("slicing", () => {
  it("refuses a grid without rows or columns and an image too small for its grid", async () => {
    const image = blankImage(60, 20, [10, 10, 10, 255]);
    await expect(sliceSheetPixels(image, { ...GRID_8X4, columns: 0 })).rejects.toThrow(
      "The grid must have at least one row and column.",
    );
    await expect(sliceSheetPixels(image, GRID_8X4)).rejects.toThrow(
      "That image is only 60×20, which is too small to cut into 8×4 poses.",
    );
  });

  it("cuts a full 4096×2048 sheet into 32 cells of 512 with the figures' bounds and baseline", async () => {
    const { image, figurePixels } = drawSheet(4096, 2048, 8, 4);
    const progress: number[] = [];
    const result = await sliceSheetPixels(image, { ...GRID_8X4, optimizeBackground: true }, (f) =>
      progress.push(f),
    );
    expect([result.cellWidth, result.cellHeight]).toEqual([512, 512]);
    expect(result.cells.map((c) => c.index)).toEqual([...Array(32).keys()]);
    expect(result.removedBackground).toBe(true);
    expect(result.baselineY).toBeCloseTo(0.88, 2);
    expect(result.contentBounds).toEqual({ left: 174, top: 67, right: 338, bottom: 451 });
    const cell = decode(result.cells[9].png);
    expect(drawnIn(result.cells[9].png)).toBe(figurePixels[9]);
    expect(cell.width).toBe(512);
    expect(progress.at(-1)).toBe(1);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
    expect(Buffer.from(result.cells[9].data, "base64")).toEqual(Buffer.from(result.cells[9].png));
  }, 60_000);

  it("marks a cell empty below 0.2 % drawn pixels", async () => {
    const image = blankImage(200, 100);
    fillRect(image, 10, 10, 30, 60, [50, 50, 50, 255]); // cell 0: a figure
    fillRect(image, 150, 40, 154, 44, [50, 50, 50, 255]); // cell 1: 16 px < 20
    const result = await sliceSheetPixels(image, { ...GRID_8X4, columns: 2, rows: 1 });
    expect(result.cells.map((c) => c.isEmpty)).toEqual([false, true]);
  });
});

describe("PNG encoder", () => {
  it("writes a PNG that an independent decoder reads back pixel for pixel", async () => {
    const image = blankImage(37, 23);
    for (let i = 0; i < image.data.length; i++) image.data[i] = (i * 7919) % 256;
    const png = encodePng(37, 23, image.data);
    const back = decode(png);
    expect([back.width, back.height]).toEqual([37, 23]);
    expect(new Uint8Array(back.data)).toEqual(new Uint8Array(image.data));
    // The IEND chunk's CRC is the well-known constant.
    expect(crc32(new TextEncoder().encode("IEND"))).toBe(0xae426082);
  });
});
