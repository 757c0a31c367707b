// The page's side of slicing: hands the file to a worker, passes its progress on, and
// turns the cells it sends back into what the flows show and save. Rejects with the
// message the user sees.
import type { ContentBounds } from "../../shared/avatars/avatar-catalogue";
import type { PageLogger } from "../../shared/logger";
import { pageLogger } from "../../shared/page-loggers";
import { decodeImage, pageCanvas } from "./decode-image";
import type { SliceOptions } from "./slice-sheet";
import type { SliceReply, SliceRequest, WorkerSlice } from "./slicer-protocol";

export type { SliceOptions } from "./slice-sheet";

export interface SliceCell {
  /** Row × columns + column. */
  readonly index: number;
  /** The cell as a PNG, standard base64. */
  readonly data: string;
  /** An object URL of the PNG; release it with `releaseSlice`. */
  readonly previewUrl: string;
  readonly isEmpty: boolean;
}

export interface SliceResult {
  readonly cells: readonly SliceCell[];
  readonly cellWidth: number;
  readonly cellHeight: number;
  readonly removedBackground: boolean;
  readonly contentBounds: ContentBounds | null;
  readonly baselineY: number | null;
}

export type SheetSlicer = (
  file: Blob,
  options: SliceOptions,
  onProgress?: (fraction: number) => void,
) => Promise<SliceResult>;

/** A channel to one slicing job: the real one is a Worker. */
export interface SliceChannel {
  postMessage(message: SliceRequest, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<SliceReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

export interface SlicerDeps {
  readonly log: PageLogger;
  readonly openChannel: () => SliceChannel;
  /** Decodes on the page when the worker cannot. */
  readonly decode: (file: Blob) => ReturnType<typeof decodeImage>;
  readonly previewUrl: (png: Uint8Array) => string;
}

/** Builds the result the flows use and logs the summary line. */
export function sliceResultFrom(
  slice: WorkerSlice,
  log: PageLogger,
  previewUrl: (png: Uint8Array) => string,
): SliceResult {
  log.info(slice.summary.message, slice.summary.detail);
  return {
    cells: slice.cells.map(({ index, data, isEmpty, png }) => ({
      index,
      data,
      isEmpty,
      previewUrl: previewUrl(png),
    })),
    cellWidth: slice.cellWidth,
    cellHeight: slice.cellHeight,
    removedBackground: slice.removedBackground,
    contentBounds: slice.contentBounds,
    baselineY: slice.baselineY,
  };
}

export function createSheetSlicer(deps: SlicerDeps): SheetSlicer {
  return (file, options, onProgress) =>
    new Promise<SliceResult>((resolve, reject) => {
      const channel = deps.openChannel();
      const finish = (settle: () => void) => {
        channel.onmessage = null;
        channel.onerror = null;
        channel.terminate();
        settle();
      };
      channel.onerror = (event) =>
        finish(() => reject(new Error(event.message || "The slicer stopped unexpectedly.")));
      channel.onmessage = ({ data: reply }) => {
        switch (reply.type) {
          case "progress":
            onProgress?.(reply.fraction);
            return;
          case "error":
            return finish(() => reject(new Error(reply.message)));
          case "done":
            return finish(() => resolve(sliceResultFrom(reply.result, deps.log, deps.previewUrl)));
          case "need-pixels":
            deps.decode(file).then(
              (pixels) =>
                channel.postMessage({ pixels, options }, [pixels.data.buffer as ArrayBuffer]),
              (error: unknown) =>
                finish(() => reject(error instanceof Error ? error : new Error(String(error)))),
            );
        }
      };
      channel.postMessage({ file, options });
    });
}

/** Releases the preview URLs of a result that is no longer shown. */
export function releaseSlice(result: SliceResult | null | undefined): void {
  for (const cell of result?.cells ?? []) URL.revokeObjectURL(cell.previewUrl);
}

let defaultSlicer: SheetSlicer | null = null;

/** Slices a sheet file in a worker; rejects with the message to show. */
export const sliceSheet: SheetSlicer = (file, options, onProgress) => {
  defaultSlicer ??= createSheetSlicer({
    log: pageLogger("CHARACTER"),
    openChannel: () =>
      new Worker(new URL("./slicer.worker.ts", import.meta.url), {
        type: "module",
      }),
    decode: (blob) => decodeImage(blob, pageCanvas),
    previewUrl: (png) =>
      URL.createObjectURL(new Blob([png as Uint8Array<ArrayBuffer>], { type: "image/png" })),
  });
  return defaultSlicer(file, options, onProgress);
};
