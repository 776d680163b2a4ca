import { defineConfig } from 'vite';

// The pet pictures are served by the host at /pets/…, so nothing is copied from a public folder.
export default defineConfig({
  publicDir: false,
  base: '/',
  // Vitest loads the tests from ../tests, outside the page's folder, which Vite reads only when
  // allowed to.
  server: { fs: { allow: ['..'] } },
  esbuild: { jsx: 'automatic' },
  build: {
    target: 'safari16',
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    // The tests live outside the page; as globals they need no import of vitest from there.
    globals: true,
    root: '..',
    include: ['tests/page/unit/**/*.test.js'],
    environment: 'node',
  },
});
