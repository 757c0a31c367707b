import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

// The settings page served from the app scheme's root (the companion is a separate
// script build, vite.companion.config.ts); the built-in character pack,
// sounds and icon are copied verbatim from assets/.
export default defineConfig({
  root: resolve(import.meta.dirname, "pages"),
  publicDir: resolve(import.meta.dirname, "assets"),
  base: "/",
  build: {
    outDir: resolve(import.meta.dirname, "build/pages-dist"),
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        settings: resolve(import.meta.dirname, "pages/settings.html"),
      },
    },
  },
  test: {
    root: import.meta.dirname,
    include: ["pages/**/*.test.ts", "pages/**/*.test.tsx"],
    environment: "node",
    globals: false,
  },
});
