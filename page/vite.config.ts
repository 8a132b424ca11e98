import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The host packs dist/ into its asset store: one script, one style sheet and the
// font files, all named with their content hash.
export default defineConfig({
  plugins: [preact()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
  },
  server: { port: 1420, strictPort: true },
  test: {
    root: '..',
    include: ['tests/page/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
} as any);
