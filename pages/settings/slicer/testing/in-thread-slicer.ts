// A slicer for component tests: the real slicing and result building on the test's own
// thread, with pngjs decoding the file where the page would use the browser's decoders.
import { PNG } from "pngjs";
import type { PageLogger } from "../../../shared/logger";
import {
  DECODE_MESSAGE_PREFIX,
  sliceSheetPixels,
  type RgbaImage,
  type SliceOptions,
} from "../slice-sheet";
import { sliceResultFrom, type SheetSlicer } from "../slicer-client";

export interface InThreadSlicer {
  readonly slice: SheetSlicer;
  /** The options of every slice asked for, in order. */
  readonly calls: SliceOptions[];
}

export function inThreadSlicer(log: PageLogger): InThreadSlicer {
  const calls: SliceOptions[] = [];
  let made = 0;
  const slice: SheetSlicer = async (file, options, onProgress) => {
    calls.push(options);
    let png: PNG;
    try {
      png = PNG.sync.read(Buffer.from(await file.arrayBuffer()));
    } catch (error) {
      throw new Error(DECODE_MESSAGE_PREFIX + (error as Error).message, { cause: error });
    }
    const pixels: RgbaImage = {
      width: png.width,
      height: png.height,
      data: new Uint8ClampedArray(png.data.buffer, png.data.byteOffset, png.data.length),
    };
    const result = await sliceSheetPixels(pixels, options, onProgress);
    return sliceResultFrom(result, log, () => `blob:pimblet-test/${++made}`);
  };
  return { slice, calls };
}

/** A PNG file of an RGBA image, written by pngjs. */
export function pngFile(image: RgbaImage, name: string): File {
  const png = new PNG({ width: image.width, height: image.height });
  png.data = Buffer.from(image.data.buffer, image.data.byteOffset, image.data.length);
  return new File([new Uint8Array(PNG.sync.write(png))], name, { type: "image/png" });
}
