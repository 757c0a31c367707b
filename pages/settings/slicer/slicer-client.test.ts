import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { sliceSheetPixels, type RgbaImage } from "./slice-sheet";
import { createSheetSlicer, type SliceChannel } from "./slicer-client";
import type { SliceReply, SliceRequest } from "./slicer-protocol";
import { drawSheet } from "./testing/sheet-fixture";

const OPTIONS = { columns: 8, rows: 4, removeBackground: true, optimizeBackground: false };

/**
 * A channel that answers as the worker does, with the real slicer; `decodes` says whether
 * this "worker" can decode files itself (it hands back the fixture's pixels) or asks the
 * page for pixels.
 */
function workerLike(image: RgbaImage, decodes: boolean) {
  const requests: SliceRequest[] = [];
  let terminated = 0;
  const channel: SliceChannel = {
    onmessage: null,
    onerror: null,
    terminate: () => void terminated++,
    postMessage(request) {
      requests.push(request);
      const reply = (message: SliceReply) =>
        queueMicrotask(() => channel.onmessage?.({ data: message } as MessageEvent<SliceReply>));
      if (!("pixels" in request) && !decodes) return reply({ type: "need-pixels" });
      const pixels = "pixels" in request ? request.pixels : image;
      sliceSheetPixels(pixels, request.options, (fraction) =>
        reply({ type: "progress", fraction }),
      ).then(
        (result) => reply({ type: "done", result }),
        (error: Error) => reply({ type: "error", message: error.message }),
      );
    },
  };
  return { channel, requests, terminated: () => terminated };
}

describe("sheet slicer client", () => {
  it("slices through the worker, or decodes on the page when the worker cannot", async () => {
    const { image } = drawSheet(256, 128, 8, 4);
    for (const decodes of [true, false]) {
      const log = recordingLogger();
      const worker = workerLike(image, decodes);
      let pageDecodes = 0;
      const slice = createSheetSlicer({
        log,
        openChannel: () => worker.channel,
        decode: async () => {
          pageDecodes++;
          return image;
        },
        previewUrl: (png) => `blob:test/${png.length}`,
      });
      const progress: number[] = [];
      const result = await slice(new Blob(["sheet"]), OPTIONS, (f) => progress.push(f));
      expect(result.cells).toHaveLength(32);
      expect(result.cells[0].previewUrl).toMatch(/^blob:test\/\d+$/);
      expect([result.cellWidth, result.cellHeight, result.removedBackground]).toEqual([
        32,
        32,
        true,
      ]);
      expect(progress.at(-1)).toBe(1);
      expect(pageDecodes).toBe(decodes ? 0 : 1);
      expect(worker.requests.map((r) => ("pixels" in r ? "pixels" : "file"))).toEqual(
        decodes ? ["file"] : ["file", "pixels"],
      );
      expect(worker.terminated()).toBe(1);
      expect(log.messages("info")).toEqual(["Sliced a sheet into 32 cell(s) of 32×32"]);
    }
  });

  it("rejects with the worker's message, and with the page decoder's", async () => {
    const tiny = drawSheet(60, 20, 1, 1).image;
    const worker = workerLike(tiny, true);
    const slice = createSheetSlicer({
      log: recordingLogger(),
      openChannel: () => worker.channel,
      decode: () => Promise.reject(new Error("never called")),
      previewUrl: () => "blob:x",
    });
    await expect(slice(new Blob(["x"]), OPTIONS)).rejects.toThrow(
      "That image is only 60×20, which is too small to cut into 8×4 poses.",
    );
    expect(worker.terminated()).toBe(1);

    const asking = workerLike(tiny, false);
    const failing = createSheetSlicer({
      log: recordingLogger(),
      openChannel: () => asking.channel,
      decode: () =>
        Promise.reject(new Error("That file could not be read as an image. Bad header.")),
      previewUrl: () => "blob:x",
    });
    await expect(failing(new Blob(["x"]), OPTIONS)).rejects.toThrow(
      "That file could not be read as an image. Bad header.",
    );
    expect(asking.terminated()).toBe(1);
  });
});
