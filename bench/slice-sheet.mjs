// Time to slice a generated 4096×2048 sheet on flat green into 32 cells: the slicer in
// Node, the photo flow in the real settings web view (file chosen → previews shown:
// decode, erase, cut and PNG-encode in its worker), and ImageMagick cutting the same
// sheet into 32 tiles for scale. Prints medians, judges none.
//   node bench/slice-sheet.mjs [--runs 5] [--no-webview] [--no-magick]
// The web view part needs a display and a session bus, as the end-to-end tests do:
//   PIMBLET_BINARY=$PWD/build/pimblet xvfb-run -a -s "-screen 0 1920x1080x24" \
//     dbus-run-session -- node bench/slice-sheet.mjs
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { parseArgs, promisify } from "node:util";

import { PNG } from "pngjs";

import { pageModules, summary } from "./page-modules.mjs";
import { sheetPng } from "../tests/e2e/sheet-png.mjs";

const run = promisify(execFile);
const { values: opts } = parseArgs({
  options: {
    runs: { type: "string", default: "5" },
    "no-webview": { type: "boolean", default: false },
    "no-magick": { type: "boolean", default: false },
  },
});
const RUNS = Number(opts.runs);
const OPTIONS = { columns: 8, rows: 4, removeBackground: true, optimizeBackground: false };

const dir = mkdtempSync(join(tmpdir(), "pimblet-slice-bench-"));
const sheetPath = join(dir, "sheet.png");
const png = sheetPng();
writeFileSync(sheetPath, png);
const ms = (value) => `${value.toFixed(0)} ms`;
const line = (what, samples) => {
  const { median, n } = summary(samples);
  console.log(`${what.padEnd(52)} median ${ms(median).padStart(8)}  (n=${n})`);
};

async function nodeSlicer() {
  const vite = await pageModules();
  try {
    const { sliceSheetPixels } = await vite.ssrLoadModule("/pages/settings/slicer/slice-sheet.ts");
    const decoded = PNG.sync.read(png);
    const pixels = () => ({
      width: decoded.width,
      height: decoded.height,
      data: new Uint8ClampedArray(decoded.data),
    });
    await sliceSheetPixels(pixels(), OPTIONS); // warm-up
    const samples = [];
    for (let i = 0; i < RUNS; i++) {
      const image = pixels();
      const start = performance.now();
      const result = await sliceSheetPixels(image, OPTIONS);
      samples.push(performance.now() - start);
      if (result.cells.length !== 32 || result.cells.some((c) => c.isEmpty)) {
        throw new Error("the sheet did not slice into 32 poses");
      }
    }
    line("Node: sliceSheetPixels (pixels in, 32 PNGs out)", samples);
  } finally {
    await vite.close();
  }
}

async function imageMagick() {
  const samples = [];
  for (let i = 0; i < RUNS; i++) {
    const out = join(dir, `tiles-${i}`);
    mkdirSync(out);
    const start = performance.now();
    await run("convert", [sheetPath, "-crop", "8x4@", "+repage", join(out, "tile-%02d.png")]);
    samples.push(performance.now() - start);
  }
  line("ImageMagick: convert -crop 8x4@ +repage (32 PNGs)", samples);
}

async function webView() {
  const { makeHome, startDriver, waitFor } = await import("../tests/e2e/harness.mjs");
  const { pages } = await import("../tests/e2e/settings-driver.mjs");
  const home = makeHome();
  const driver = await startDriver(home, [], { settings: true });
  try {
    const ui = pages(driver);
    await ui.open();
    await ui.clickButton("Character", "Settings sections");
    await ui.clickButton("Make one from a photo…");
    await waitFor("the photo flow", () => ui.exists(".flow"));
    // Times from the user's action (file chosen, or Re-apply) until the previews replace
    // "Working…", measured inside the page.
    await driver.evaluate(`
      window.__sliceTimes = [];
      // Counts decodes on the page's thread, which happen only when the worker cannot.
      window.__pageDecodes = 0;
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (...a) {
        window.__pageDecodes++;
        return getContext.apply(this, a);
      };
      let start = null;
      let seen = false;
      const begin = () => { start = performance.now(); seen = false; };
      document.addEventListener("change", (e) => e.target.type === "file" && begin(), true);
      document.addEventListener("click", (e) => e.target.textContent === "Re-apply erase" && begin(), true);
      new MutationObserver(() => {
        if (start === null) return;
        if (document.querySelector(".flow-working")) seen = true;
        else if (seen) { window.__sliceTimes.push(performance.now() - start); start = null; }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;`);
    const input = await ui.find('input[type="file"]');
    await driver.request("POST", `/element/${input}/value`, { text: sheetPath });
    const count = () => driver.evaluate("return window.__sliceTimes.length;");
    await waitFor("the first slice", async () => (await count()) === 1, { timeout: 60000 });
    for (let i = 1; i <= RUNS; i++) {
      await ui.clickButton("Re-apply erase");
      await waitFor("a slice", async () => (await count()) === i + 1, { timeout: 60000 });
    }
    const times = await driver.evaluate("return window.__sliceTimes;");
    const result = await driver.evaluate(
      "return document.querySelector('.flow-result').textContent;",
    );
    console.log(`web view result line: ${result}`);
    const pageDecodes = await driver.evaluate("return window.__pageDecodes;");
    console.log(
      `decoded in: ${pageDecodes === 0 ? "the worker (OffscreenCanvas)" : "the page (no OffscreenCanvas in workers)"}`,
    );
    line("Web view: choose file → 32 previews (worker)", times.slice(1));
    console.log(`web view first slice (cold worker and module): ${ms(times[0])}`);
  } finally {
    await driver.quit();
    home.remove();
  }
}

try {
  console.log(`slicing a 4096×2048 sheet into 8×4 cells, ${RUNS} runs each`);
  await nodeSlicer();
  if (!opts["no-magick"]) await imageMagick();
  if (!opts["no-webview"]) await webView();
} finally {
  rmSync(dir, { recursive: true, force: true });
}
