// The messages between the page and the slicing worker.
import type { RgbaImage, SliceOptions, SliceSummary } from "./slice-sheet";
import type { ContentBounds } from "../../shared/avatars/avatar-catalogue";

export type SliceRequest =
  | { readonly file: Blob; readonly options: SliceOptions }
  | { readonly pixels: RgbaImage; readonly options: SliceOptions };

export interface WorkerCell {
  readonly index: number;
  readonly png: Uint8Array;
  readonly data: string;
  readonly isEmpty: boolean;
}

export interface WorkerSlice {
  readonly cells: readonly WorkerCell[];
  readonly cellWidth: number;
  readonly cellHeight: number;
  readonly removedBackground: boolean;
  readonly contentBounds: ContentBounds | null;
  readonly baselineY: number | null;
  readonly summary: SliceSummary;
}

export type SliceReply =
  | { readonly type: "progress"; readonly fraction: number }
  | { readonly type: "done"; readonly result: WorkerSlice }
  | { readonly type: "error"; readonly message: string }
  /** This worker cannot decode pictures: the page decodes and sends the pixels. */
  | { readonly type: "need-pixels" };
