/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // One script by design: the page is served from memory, never split.
  build: { outDir: "dist", assetsInlineLimit: 0, chunkSizeWarningLimit: 2048 },
  // Session replay records without a compression worker (shell/errorReporting.ts):
  // the worker's script is left out of the bundle.
  define: { __SENTRY_EXCLUDE_REPLAY_WORKER__: true },
  test: {
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // A test that first imports the whole page (the screens with their form
    // and dialog libraries) needs more than 5 s on a busy machine, and so
    // does a hook that imports modules afresh, the first time on a machine
    // whose files are not yet cached.
    testTimeout: 20_000,
    hookTimeout: 20_000,
  },
});
