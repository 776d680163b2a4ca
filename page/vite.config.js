import { defineConfig } from 'vite';

// The pet pictures are served by the host at /pets/…, so nothing is copied from a public folder.
export default defineConfig({
  publicDir: false,
  base: '/',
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
