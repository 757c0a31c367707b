// Turns a picture file into straight RGBA pixels with the browser's own decoders: in the
// slicing worker through an OffscreenCanvas, or on the page with a plain canvas where a
// worker cannot draw.
import { DECODE_MESSAGE_PREFIX, type RgbaImage } from "./slice-sheet";

/** Larger images would need several copies of a quarter of a gigabyte each. */
export const MAX_SHEET_SIDE = 8192;

export function tooLargeMessage(width: number, height: number): string {
  return `That image is ${width}×${height}, which is larger than the ${MAX_SHEET_SIDE}×${MAX_SHEET_SIDE} a sheet can be.`;
}

type Canvas2D = {
  drawImage(image: ImageBitmap, x: number, y: number): void;
  getImageData(x: number, y: number, w: number, h: number): ImageData;
};

/** Where the pixels are drawn: an OffscreenCanvas in a worker, a canvas element on a page. */
export type CanvasFactory = (width: number, height: number) => Canvas2D | null;

export const offscreenCanvas: CanvasFactory = (width, height) =>
  new OffscreenCanvas(width, height).getContext("2d", {
    willReadFrequently: true,
  });

export const pageCanvas: CanvasFactory = (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas.getContext("2d", { willReadFrequently: true });
};

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function decodeImage(file: Blob, canvasFor: CanvasFactory): Promise<RgbaImage> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file, {
      premultiplyAlpha: "none",
      colorSpaceConversion: "none",
    });
  } catch (error) {
    throw new Error(DECODE_MESSAGE_PREFIX + reasonOf(error), { cause: error });
  }
  try {
    const { width, height } = bitmap;
    if (width > MAX_SHEET_SIDE || height > MAX_SHEET_SIDE)
      throw new Error(tooLargeMessage(width, height));
    const context = canvasFor(width, height);
    if (!context) throw new Error(DECODE_MESSAGE_PREFIX + "No canvas to draw it on.");
    context.drawImage(bitmap, 0, 0);
    return { width, height, data: context.getImageData(0, 0, width, height).data };
  } finally {
    bitmap.close();
  }
}
