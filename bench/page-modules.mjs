// What the page benchmarks share: the pages' TypeScript modules loaded through Vite's SSR
// transform (as Vitest loads them), and the median and p95 of a run of samples.
import { resolve } from "node:path";
import { createServer } from "vite";

const ROOT = resolve(import.meta.dirname, "..");

/** A loader of page modules by their path under the repository root; close it when done. */
export async function pageModules() {
  return createServer({
    configFile: false,
    root: ROOT,
    logLevel: "warn",
    appType: "custom",
    server: { middlewareMode: true, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [] },
  });
}

export function summary(samples) {
  const sorted = Float64Array.from(samples).sort();
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), n: sorted.length };
}
