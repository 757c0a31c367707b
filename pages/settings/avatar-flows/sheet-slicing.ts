// What the avatar flows need of the sheet slicer: a file and options in, cut cells out.
import type { ContentBounds, SheetCell } from "../../shared/avatars/avatar-catalogue";

export interface SliceOptions {
  readonly columns: number;
  readonly rows: number;
  readonly removeBackground: boolean;
  readonly backgroundTolerance: number;
  readonly optimizeBackground: boolean;
}

export interface SlicedCell extends SheetCell {
  readonly previewUrl: string;
}

export interface SliceResult {
  readonly cells: readonly SlicedCell[];
  readonly cellWidth: number;
  readonly cellHeight: number;
  readonly removedBackground: boolean;
  readonly contentBounds: ContentBounds | null;
  readonly baselineY: number | null;
}

/** Rejects with an Error whose message is the text to show. */
export type SheetSlicer = (
  file: Blob,
  options: SliceOptions,
  onProgress?: (fraction: number) => void,
) => Promise<SliceResult>;
