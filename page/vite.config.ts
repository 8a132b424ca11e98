import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The host packs dist/ into its asset store: index.html, one script, one style
// sheet and the five font files, all but the document named with their content hash.
export default defineConfig({
  plugins: [preact()],
  // Tests live outside page/: their bare imports resolve from page/node_modules.
  resolve: { dedupe: ['preact'] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    // Terser, given a few passes, and the names of members only this page's own
    // classes use shortened too, keeps the script within its 40 KB.
    minify: 'terser',
    terserOptions: {
      compress: { passes: 3 },
      mangle: {
        properties: {
          regex:
            /^(changed|nextIndex|metrics|rowStarts|rowText|rowOf|originX|originY|dirty|drawGlyphs|applyMask|stopWatching|leftOf|layOut|baselineOf|prepare|snap|cellBox|lines|observer|colour|stopped|early|endIndex|scale|glyphs|cells|columns|drawCells|drawAll|phase|touched|started|lit|drawSome)$/,
        },
      },
    },
    rolldownOptions: {
      output: {
        // The one style sheet is named after the entry, like the script.
        assetFileNames: (asset: { names?: string[]; name?: string }) => {
          const name = asset.names?.[0] ?? asset.name ?? '';
          return name.endsWith('.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  server: { port: 1420, strictPort: true, fs: { allow: ['..'] } },
  test: {
    dir: '..',
    include: ['tests/page/**/*.test.{ts,tsx}'],
    environment: 'happy-dom',
  },
} as any);
