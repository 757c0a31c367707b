// Slices sheets off the page's thread so the settings window stays responsive; decodes the
// file here too when the engine offers an OffscreenCanvas to workers.
import { decodeImage, offscreenCanvas } from "./decode-image";
import { sliceSheetPixels } from "./slice-sheet";
import type { SliceReply, SliceRequest } from "./slicer-protocol";

interface WorkerScope {
  onmessage: ((event: MessageEvent<SliceRequest>) => void) | null;
  postMessage(message: SliceReply, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
const canDecode = typeof OffscreenCanvas === "function" && typeof createImageBitmap === "function";

async function handle(request: SliceRequest): Promise<void> {
  try {
    let pixels;
    if ("pixels" in request) pixels = request.pixels;
    else if (canDecode) {
      pixels = await decodeImage(request.file, offscreenCanvas);
      scope.postMessage({ type: "progress", fraction: 0.05 });
    } else {
      scope.postMessage({ type: "need-pixels" });
      return;
    }
    const result = await sliceSheetPixels(pixels, request.options, (fraction) =>
      scope.postMessage({ type: "progress", fraction }),
    );
    scope.postMessage(
      { type: "done", result },
      result.cells.map((cell) => cell.png.buffer as ArrayBuffer),
    );
  } catch (error) {
    scope.postMessage({
      type: "error",
      message: error instanceof Error ? error.message : String(error),
    });
  }
}

scope.onmessage = ({ data }) => void handle(data);
