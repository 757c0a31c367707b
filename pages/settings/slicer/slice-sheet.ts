// Cuts a sprite sheet, as RGBA pixels, into its grid of poses: takes off a flat
// background, finds the true gaps between rows and columns (image models rarely keep to
// the grid), clears pieces of the row above that reach into a cell, and measures where the
// character stands. Pure: no DOM, no logging; the caller logs the summary it returns.
// Every pass is over typed arrays, and the fills are breadth-first with explicit queues, so
// an 8-million-pixel sheet neither recurses nor allocates per pixel.
import type { ContentBounds } from "../../shared/avatars/avatar-catalogue";
import { encodePng, toBase64 } from "./png-encoder";

export interface RgbaImage {
  readonly width: number;
  readonly height: number;
  /** Straight (not premultiplied) RGBA, row-major. */
  readonly data: Uint8ClampedArray;
}

export interface SliceOptions {
  readonly columns: number;
  readonly rows: number;
  readonly removeBackground: boolean;
  /** Euclidean RGB distance; 96 when optimising, else 72, when left out. */
  readonly backgroundTolerance?: number;
  /** Also takes off the green halo a chroma-key background leaves. */
  readonly optimizeBackground: boolean;
}

export interface SlicedCell {
  /** Row × columns + column. */
  readonly index: number;
  /** The cell as a PNG, standard base64. */
  readonly data: string;
  readonly isEmpty: boolean;
}

export interface PixelSliceCell extends SlicedCell {
  readonly png: Uint8Array;
}

export interface SliceSummary {
  readonly message: string;
  readonly detail: {
    readonly removedBackground: boolean;
    readonly fragmentPixelsRemoved: number;
    /** Each row's [top, bottom) in sheet pixels. */
    readonly rowEdges: readonly (readonly [number, number])[];
    readonly evenRowEdges: readonly number[];
  };
}

export interface PixelSliceResult {
  readonly cells: readonly PixelSliceCell[];
  readonly cellWidth: number;
  readonly cellHeight: number;
  readonly removedBackground: boolean;
  readonly contentBounds: ContentBounds | null;
  readonly baselineY: number | null;
  /** The info line to log (scope CHARACTER). */
  readonly summary: SliceSummary;
}

export const DEFAULT_TOLERANCE = 72;
export const OPTIMIZED_TOLERANCE = 96;

/** A pixel is drawn above this alpha. */
const DRAWN_ALPHA = 16;
/** Content boxes count pixels at least this opaque. */
const SOLID_ALPHA = 128;
/** A cell (or an image after erasing) with fewer drawn pixels than this share is empty. */
const MIN_DRAWN_SHARE = 0.002;
const SAME_COLOUR_DISTANCE = 40;
const MAX_BACKGROUND_COLOURS = 4;

export const GRID_MESSAGE = "The grid must have at least one row and column.";
export const ENCODE_MESSAGE = "The sliced pose could not be encoded as a PNG.";
export const DECODE_MESSAGE_PREFIX = "That file could not be read as an image. ";

export function tooSmallMessage(width: number, height: number, columns: number, rows: number) {
  return `That image is only ${width}×${height}, which is too small to cut into ${columns}×${rows} poses.`;
}

/**
 * The pixels as 32-bit words (one load per pixel in the hot loops). Byte order is little
 * endian on every machine this runs on, so alpha is the top byte: `word >>> 24`. Signed,
 * because JavaScriptCore turns uint32 elements above 2^31 into doubles, which made these
 * loops some forty times slower in the web view.
 */
function pixelWords(data: Uint8ClampedArray): Int32Array {
  return new Int32Array(data.buffer, data.byteOffset, data.length >> 2);
}

/** The tolerance the erase uses for these options. */
export function effectiveTolerance(options: SliceOptions): number {
  return (
    options.backgroundTolerance ??
    (options.optimizeBackground ? OPTIMIZED_TOLERANCE : DEFAULT_TOLERANCE)
  );
}

/**
 * Makes a flat background transparent by flooding it in from the border. Leaves the image
 * as it is, returning false, when the sheet is already transparent, the border is not a
 * flat colour (or up to four), or the erase would leave almost nothing.
 */
export function removeBackground(image: RgbaImage, tolerance: number): boolean {
  const { width: w, height: h, data } = image;
  if (w < 2 || h < 2) return false;
  const corners = [0, w - 1, (h - 1) * w, h * w - 1];
  if (corners.every((p) => data[p * 4 + 3] === 0)) return false;

  const colours: number[] = []; // r, g, b triples
  const near = (p: number, limit: number) => {
    const r = data[p * 4];
    const g = data[p * 4 + 1];
    const b = data[p * 4 + 2];
    const limit2 = limit * limit;
    for (let i = 0; i < colours.length; i += 3) {
      const dr = r - colours[i];
      const dg = g - colours[i + 1];
      const db = b - colours[i + 2];
      if (dr * dr + dg * dg + db * db <= limit2) return true;
    }
    return false;
  };
  const border: number[] = [];
  for (let x = 0; x < w; x++) border.push(x);
  for (let x = 0; x < w; x++) border.push((h - 1) * w + x);
  for (let y = 0; y < h; y++) border.push(y * w);
  for (let y = 0; y < h; y++) border.push(y * w + w - 1);
  for (const p of border) {
    if (data[p * 4 + 3] === 0 || near(p, SAME_COLOUR_DISTANCE)) continue;
    if (colours.length / 3 > MAX_BACKGROUND_COLOURS) break;
    colours.push(data[p * 4], data[p * 4 + 1], data[p * 4 + 2]);
  }
  const count = colours.length / 3;
  if (count === 0 || count > MAX_BACKGROUND_COLOURS) return false;

  // One pass decides what counts as background; the fill then only reads the mask. The
  // mask has a frame of non-background one pixel wide, so the fill needs no bounds checks
  // and no division to find a pixel's column. A run of equal pixels (most of a flat
  // background or a fill colour) is decided once.
  const n = w * h;
  const stride = w + 2;
  const words = pixelWords(data);
  const mask = new Uint8Array(stride * (h + 2)); // 1 = background, 2 = reached from the border
  const limit2 = tolerance * tolerance;
  const palette = Int32Array.from(colours);
  const paletteLength = palette.length;
  let lastPixel = 0;
  let lastIsBackground = 1; // a transparent pixel is background
  for (let y = 0; y < h; y++) {
    for (let x = 0, p = y * w, m = (y + 1) * stride + 1; x < w; x++, p++, m++) {
      const px = words[p];
      if (px !== lastPixel) {
        lastPixel = px;
        lastIsBackground = px >>> 24 === 0 ? 1 : 0;
        if (!lastIsBackground) {
          const r = px & 0xff;
          const g = (px >>> 8) & 0xff;
          const b = (px >>> 16) & 0xff;
          for (let c = 0; c < paletteLength; c += 3) {
            const dr = r - palette[c];
            const dg = g - palette[c + 1];
            const db = b - palette[c + 2];
            if (dr * dr + dg * dg + db * db <= limit2) {
              lastIsBackground = 1;
              break;
            }
          }
        }
      }
      mask[m] = lastIsBackground;
    }
  }
  const queue = new Int32Array(n);
  let head = 0;
  let tail = 0;
  for (const p of border) {
    const m = (Math.floor(p / w) + 1) * stride + (p % w) + 1;
    if (mask[m] === 1) {
      mask[m] = 2;
      queue[tail++] = m;
    }
  }
  while (head < tail) {
    const m = queue[head++];
    if (mask[m - 1] === 1) {
      mask[m - 1] = 2;
      queue[tail++] = m - 1;
    }
    if (mask[m + 1] === 1) {
      mask[m + 1] = 2;
      queue[tail++] = m + 1;
    }
    if (mask[m - stride] === 1) {
      mask[m - stride] = 2;
      queue[tail++] = m - stride;
    }
    if (mask[m + stride] === 1) {
      mask[m + stride] = 2;
      queue[tail++] = m + stride;
    }
  }
  if (tail === 0) return false;

  let remaining = 0;
  for (let y = 0; y < h; y++) {
    for (let x = 0, p = y * w, m = (y + 1) * stride + 1; x < w; x++, p++, m++) {
      if (mask[m] !== 2 && words[p] >>> 24 > DRAWN_ALPHA) remaining++;
    }
  }
  if (remaining < MIN_DRAWN_SHARE * n) return false;

  for (let y = 0; y < h; y++) {
    for (let x = 0, p = y * w, m = (y + 1) * stride + 1; x < w; x++, p++, m++) {
      if (mask[m] === 2) words[p] = 0;
    }
  }
  return true;
}

/** Fades out the green a chroma-key background leaves around edges; returns pixels handled. */
export function removeGreenFringe(image: RgbaImage): number {
  const { data } = image;
  let handled = 0;
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3];
    if (a === 0) continue;
    const g = data[i + 1];
    const m = Math.max(data[i], data[i + 2]);
    if (g <= m) continue;
    handled++;
    const greenness = Math.min(1, Math.max(0, (g - m - 12) / 28));
    const brightness = Math.min(1, Math.max(0, (g - 55) / 45));
    const alpha = Math.round(a * (1 - Math.min(greenness, brightness)));
    if (alpha < 2) {
      data.fill(0, i, i + 4);
    } else {
      data[i + 1] = m;
      data[i + 3] = alpha;
    }
  }
  return handled;
}

/** Drawn pixels per pixel row, for each of `bands` vertical bands (band-major). */
function rowCountsPerBand(image: RgbaImage, bands: number, bandWidth: number): Int32Array {
  const { width: w, height: h } = image;
  const words = pixelWords(image.data);
  const counts = new Int32Array(bands * h);
  for (let band = 0; band < bands; band++) {
    const x0 = band * bandWidth;
    const x1 = band === bands - 1 ? w : x0 + bandWidth;
    for (let y = 0; y < h; y++) {
      let drawn = 0;
      for (let p = y * w + x0, end = y * w + x1; p < end; p++) {
        if (words[p] >>> 24 > DRAWN_ALPHA) drawn++;
      }
      counts[band * h + y] = drawn;
    }
  }
  return counts;
}

/**
 * Row edges in one band: the empty pixel row nearest each even-split position (within
 * 0.45 of a row height), else the least drawn one within 0.15.
 */
export function findRowEdges(counts: ArrayLike<number>, rows: number): number[] {
  const h = counts.length;
  const rowHeight = h / rows;
  const far = Math.max(1, Math.floor(0.45 * rowHeight));
  const close = Math.max(1, Math.floor(0.15 * rowHeight));
  const edges = [0];
  for (let k = 1; k < rows; k++) {
    const expected = Math.round(k * rowHeight);
    const lo = edges[k - 1] + 1;
    const hi = h - 1;
    const allowed = (y: number) => y >= lo && y <= hi;
    let edge = -1;
    for (let d = 0; d <= far && edge < 0; d++) {
      if (allowed(expected - d) && counts[expected - d] === 0) edge = expected - d;
      else if (d > 0 && allowed(expected + d) && counts[expected + d] === 0) edge = expected + d;
    }
    if (edge < 0) {
      let best = Infinity;
      for (let d = 0; d <= close; d++) {
        for (const y of d === 0 ? [expected] : [expected - d, expected + d]) {
          if (allowed(y) && counts[y] < best) {
            best = counts[y];
            edge = y;
          }
        }
      }
    }
    edges.push(edge < 0 ? Math.max(lo, Math.min(hi, expected)) : edge);
  }
  edges.push(h);
  return edges;
}

/** Column edges in one row strip: the least drawn pixel column near each even split. */
export function findColumnEdges(counts: ArrayLike<number>, columns: number): number[] {
  const w = counts.length;
  const columnWidth = w / columns;
  let drawn = 0;
  for (let x = 0; x < w; x++) drawn += counts[x];
  if (columns === 1 || w < 2) return [0, w];
  const edges = [0];
  // An empty strip has no gaps to find: its cells follow the even split.
  const radius = drawn === 0 ? 0 : Math.max(4, Math.round(0.2 * columnWidth));
  for (let k = 1; k < columns; k++) {
    const expected = Math.round(k * columnWidth);
    const from = Math.max(edges[k - 1] + (drawn === 0 ? 1 : 4), expected - radius);
    const to = Math.min(w - (columns - k) * (drawn === 0 ? 1 : 4), expected + radius);
    let edge = -1;
    let best = Infinity;
    let bestDistance = Infinity;
    for (let x = from; x <= to; x++) {
      const distance = Math.abs(x - expected);
      if (counts[x] < best || (counts[x] === best && distance < bestDistance)) {
        best = counts[x];
        bestDistance = distance;
        edge = x;
      }
    }
    edges.push(edge < 0 ? Math.max(edges[k - 1] + 1, Math.min(w - (columns - k), expected)) : edge);
  }
  edges.push(w);
  return edges;
}

/**
 * Clears the pieces of a neighbouring pose that reach into a cell from above: groups of
 * drawn pixels touching the top row and smaller than a quarter of the largest group.
 * Returns the number of pixels cleared.
 */
export function removeFragments(cell: Uint8ClampedArray, width: number, height: number): number {
  const n = width * height;
  const words = pixelWords(cell);
  const labels = new Int32Array(n); // 0 = unlabelled or not drawn
  const queue = new Int32Array(n);
  const sizes: number[] = [0];
  const touchesTop: boolean[] = [false];
  for (let start = 0; start < n; start++) {
    if (labels[start] || words[start] >>> 24 <= DRAWN_ALPHA) continue;
    const label = sizes.length;
    let head = 0;
    let tail = 0;
    labels[start] = label;
    queue[tail++] = start;
    let top = false;
    while (head < tail) {
      const p = queue[head++];
      const x = p % width;
      if (p < width) top = true;
      // The four neighbours, unrolled: this loop runs for every drawn pixel of every cell.
      let q = p - 1;
      if (x > 0 && !labels[q] && words[q] >>> 24 > DRAWN_ALPHA) {
        labels[q] = label;
        queue[tail++] = q;
      }
      q = p + 1;
      if (x < width - 1 && !labels[q] && words[q] >>> 24 > DRAWN_ALPHA) {
        labels[q] = label;
        queue[tail++] = q;
      }
      q = p - width;
      if (q >= 0 && !labels[q] && words[q] >>> 24 > DRAWN_ALPHA) {
        labels[q] = label;
        queue[tail++] = q;
      }
      q = p + width;
      if (q < n && !labels[q] && words[q] >>> 24 > DRAWN_ALPHA) {
        labels[q] = label;
        queue[tail++] = q;
      }
    }
    sizes.push(tail);
    touchesTop.push(top);
  }
  if (sizes.length < 3) return 0;
  let largest = 0;
  for (const size of sizes) largest = Math.max(largest, size);
  const clear = sizes.map((size, label) => label > 0 && touchesTop[label] && size < largest / 4);
  if (!clear.some(Boolean)) return 0;
  let cleared = 0;
  for (let p = 0; p < n; p++) {
    if (labels[p] && clear[labels[p]]) {
      words[p] = 0;
      cleared++;
    }
  }
  return cleared;
}

/** How many pixels are drawn, and the box of the solid ones (null when none is). */
function measureCell(
  cell: Uint8ClampedArray,
  width: number,
  height: number,
): { drawn: number; box: ContentBounds | null } {
  const words = pixelWords(cell);
  let drawn = 0;
  let left = width;
  let top = height;
  let right = 0;
  let bottom = 0;
  for (let y = 0, p = 0; y < height; y++) {
    for (let x = 0; x < width; x++, p++) {
      const alpha = words[p] >>> 24;
      if (alpha > DRAWN_ALPHA) drawn++;
      if (alpha < SOLID_ALPHA) continue;
      if (x < left) left = x;
      if (x >= right) right = x + 1;
      if (y < top) top = y;
      bottom = y + 1;
    }
  }
  return { drawn, box: right > left ? { left, top, right, bottom } : null };
}

/** Cuts the sheet into `columns` × `rows` cells of one size, each as a PNG. */
export async function sliceSheetPixels(
  rgba: RgbaImage,
  options: SliceOptions,
  onProgress?: (fraction: number) => void,
): Promise<PixelSliceResult> {
  const { columns, rows } = options;
  if (!(columns >= 1) || !(rows >= 1) || !Number.isInteger(columns) || !Number.isInteger(rows)) {
    throw new Error(GRID_MESSAGE);
  }
  const { width: W, height: H } = rgba;
  const cellWidth = Math.floor(W / columns);
  if (cellWidth < 8 || Math.floor(H / rows) < 8) {
    throw new Error(tooSmallMessage(W, H, columns, rows));
  }

  // The passes read whole pixels as words, which needs 4-byte alignment.
  let image: RgbaImage =
    rgba.data.byteOffset % 4 === 0 ? rgba : { width: W, height: H, data: rgba.data.slice() };
  let removedBackground = false;
  if (options.removeBackground) {
    image = { width: W, height: H, data: new Uint8ClampedArray(rgba.data) };
    removedBackground = removeBackground(image, effectiveTolerance(options));
    if (options.optimizeBackground && removeGreenFringe(image) > 0) removedBackground = true;
  }
  onProgress?.(0.15);

  // Row edges, found per column band so a pose that sits low in one column does not move
  // the cut for the others.
  const counts = rowCountsPerBand(image, columns, cellWidth);
  const bandEdges: number[][] = [];
  for (let b = 0; b < columns; b++)
    bandEdges.push(findRowEdges(counts.subarray(b * H, (b + 1) * H), rows));
  const rowTop: number[] = [];
  const rowBottom: number[] = [];
  let cellHeight = 0;
  for (let r = 0; r < rows; r++) {
    rowTop.push(Math.min(...bandEdges.map((e) => e[r])));
    rowBottom.push(Math.max(...bandEdges.map((e) => e[r + 1])));
    cellHeight = Math.max(cellHeight, rowBottom[r] - rowTop[r]);
  }
  onProgress?.(0.25);

  const sheet = pixelWords(image.data);
  const cells: PixelSliceCell[] = [];
  let bounds: ContentBounds | null = null;
  let baselineY: number | null = null;
  let fragmentPixels = 0;
  const columnCounts = new Int32Array(W);
  for (let r = 0; r < rows; r++) {
    columnCounts.fill(0);
    for (let y = rowTop[r]; y < rowBottom[r]; y++) {
      for (let x = 0, p = y * W; x < W; x++, p++)
        if (sheet[p] >>> 24 > DRAWN_ALPHA) columnCounts[x]++;
    }
    const columnEdges = findColumnEdges(columnCounts, columns);
    for (let c = 0; c < columns; c++) {
      const cell = new Uint8ClampedArray(cellWidth * cellHeight * 4);
      const cellWords = pixelWords(cell);
      const srcLeft = columnEdges[c];
      const srcWidth = columnEdges[c + 1] - srcLeft;
      const srcTop = bandEdges[c][r];
      const srcBottom = bandEdges[c][r + 1];
      const destTop = cellHeight - (rowBottom[r] - srcTop);
      const squeeze = srcWidth > cellWidth;
      const destLeft = squeeze ? 0 : Math.round((cellWidth - srcWidth) / 2);
      const destWidth = squeeze ? cellWidth : srcWidth;
      for (let sy = srcTop; sy < srcBottom; sy++) {
        const rowStart = (destTop + sy - srcTop) * cellWidth;
        for (let dx = 0; dx < destWidth; dx++) {
          const sx = srcLeft + (squeeze ? Math.floor((dx * srcWidth) / cellWidth) : dx);
          cellWords[rowStart + destLeft + dx] = sheet[sy * W + sx];
        }
      }
      fragmentPixels += removeFragments(cell, cellWidth, cellHeight);
      const { drawn, box } = measureCell(cell, cellWidth, cellHeight);
      const isEmpty = drawn < MIN_DRAWN_SHARE * cellWidth * cellHeight;
      if (!isEmpty) {
        if (box) {
          if (baselineY === null) baselineY = box.bottom / cellHeight;
          bounds = bounds
            ? {
                left: Math.min(bounds.left, box.left),
                top: Math.min(bounds.top, box.top),
                right: Math.max(bounds.right, box.right),
                bottom: Math.max(bounds.bottom, box.bottom),
              }
            : box;
        }
      }
      let png: Uint8Array;
      try {
        png = encodePng(cellWidth, cellHeight, cell);
      } catch {
        throw new Error(ENCODE_MESSAGE);
      }
      cells.push({ index: r * columns + c, png, data: toBase64(png), isEmpty });
      onProgress?.(0.25 + (0.75 * cells.length) / (rows * columns));
    }
  }

  const evenRowEdges: number[] = [];
  for (let k = 0; k <= rows; k++) evenRowEdges.push(Math.round((k * H) / rows));
  return {
    cells,
    cellWidth,
    cellHeight,
    removedBackground,
    contentBounds: bounds,
    baselineY,
    summary: {
      message: `Sliced a sheet into ${cells.length} cell(s) of ${cellWidth}×${cellHeight}`,
      detail: {
        removedBackground,
        fragmentPixelsRemoved: fragmentPixels,
        rowEdges: rowTop.map((top, r) => [top, rowBottom[r]] as const),
        evenRowEdges,
      },
    },
  };
}
