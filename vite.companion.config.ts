import { resolve } from "node:path";
import { defineConfig } from "vite";

// The companion as the core's script host runs it: one classic script, `companion.js`, at
// the root of the pages bundle, built after (and beside) what vite.config.ts builds.
// No React, no DOM, no CSS, no code splitting and no `import.meta`: the host evaluates
// one self-contained script.
export default defineConfig({
  root: resolve(import.meta.dirname, "pages"),
  publicDir: false,
  logLevel: "warn",
  build: {
    outDir: resolve(import.meta.dirname, "build/pages-dist"),
    emptyOutDir: false,
    target: "es2022",
    copyPublicDir: false,
    lib: {
      entry: resolve(import.meta.dirname, "pages/companion/script/script-main.ts"),
      formats: ["iife"],
      name: "pimbletCompanion",
      fileName: () => "companion.js",
    },
  },
});
