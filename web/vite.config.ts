/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import { tsLibs } from "./plugins/ts-libs.ts";

// The content security policy the desktop shell serves the page with; the browser tests serve
// the build with the same header.
export const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'";

export default defineConfig({
  base: "/",
  plugins: [tsLibs()],
  oxc: { jsx: { runtime: "automatic" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
      },
    },
  },
  // The TypeScript checker runs in a module worker of its own file under assets/.
  worker: {
    format: "es",
    plugins: () => [tsLibs()],
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
      },
    },
  },
  preview: {
    host: "127.0.0.1",
    strictPort: true,
    headers: { "Content-Security-Policy": CSP },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    // A limit against a hung test, not a measure of speed: the property tests run thousands of
    // cases and take many times longer on a machine loaded by another build.
    testTimeout: 120_000,
  },
});
