import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The host packs dist/ into its asset store: index.html, one script, one style
// sheet and the five font files, all but the document named with their content hash.
export default defineConfig({
  plugins: [
    preact(),
    {
      // Elements are made with `h(type, props, ...children)` rather than the
      // automatic runtime's `jsx(type, { ...props, children: [...] })`: the same
      // elements, in fewer bytes of script.
      name: 'velmoran-jsx',
      config: () => ({
        oxc: {
          jsx: { runtime: 'classic', pragma: 'h', pragmaFrag: 'Fragment' },
          jsxInject: "import { h, Fragment } from 'preact'",
        },
      }),
    },
  ],
  // Tests live outside page/: their bare imports resolve from page/node_modules.
  resolve: { dedupe: ['preact'] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    // Terser, given a few passes, and the names of members only this page's own
    // classes and records use shortened too, keeps the script within its 40 KB.
    // `builtins` lets it shorten those of them that some element also has
    // (`cells`, `columns`, `scale`): the list names only the page's own, and none
    // of them is read from an element or from the host's answers, nor is any an
    // attribute of an element in the page's markup or a key of an element's
    // dataset. The sources help: fields set in a constructor are `declare`d (no
    // empty field definitions), and Math's functions and a few document calls go
    // by short names of the page's own.
    minify: 'terser',
    terserOptions: {
      // The engines that show the page run ES2020 (WebKitGTK 2.40 and later, Chromium);
      // no work-arounds for old Safari.
      ecma: 2020,
      safari10: false,
      // Function expressions that use no `this` become arrows: the page never calls
      // one with `new` nor reads its prototype. A property read that is not used goes:
      // the page reads none for its side effect (a layout, say).
      compress: { passes: 3, unsafe_arrows: true, pure_getters: true },
      mangle: {
        properties: {
          builtins: true,
          regex: new RegExp(
            `^(${[
              // the glyph canvases, the emblem and the field, and the emblem's animators
              'rowHeight|base|bandRows|swap|full|own|point|settled',
              'rowTexts|rowNodes|markDrawn|changed|metrics|rowStarts|rowText|rowOf|originX|originY|dirty|drawGlyphs|stopWatching|leftOf|layOut',
              'baselineOf|prepare|snap|cellBox|lines|observer|colour|early|scale|glyphs|cells|columns|drawCells',
              'drawAll|phase|touched|started|lit|drawSome|cellWidth|centreX|centreY|radiusX|radiusY|clearTo|pending',
              'view|due|drawDue|element|canvas|baseline|mask|drawInNextFrame|drawOnCanvas|drawInto|swept|movedAt',
              // the channel and the update controller
              'nextIndex|endIndex|stopped|held|letGo|downloadAndInstall|status|progress',
              // the conversation
              'streaming|head|inputRow',
              // the motion governor and the shared beat
              'hear|noteInput|level|listeners|replying|reducedMotion|setReplying|idleMs|lastInput|onFocus|onBlur|onHost|watching',
              'period|next|beats|stopGovernor|periodOf|onBeat|halt|arm|fire|follow|calmPeriod|onResume|dispose|listen|listening',
              'host|origin|timer|retryTimer|passingFailures|scheduleRetry|scheduleRegular|showStartFailure|governor',
              'receive|deliver|check|update|onChange|tick|resize|draw|show|stop|start|install|restart|release|onmessage',
              // the screens' own component properties
              'text|mode|className|weight|close|durationMs|startMs|onComplete',
              // Preact's own: its internal fields, shared between its core and its hooks
              // as two- and three-letter names, and the class components' methods and
              // options it looks for, which no part of the page defines or reads.
              '__[A-Za-z]?|current|props|state|context|setState|forceUpdate|render|vnode|diffed|unmount',
              'getDerivedStateFromProps|getDerivedStateFromError|getSnapshotBeforeUpdate|getChildContext|contextType',
              'componentWillMount|componentDidMount|componentWillReceiveProps|shouldComponentUpdate|componentWillUpdate',
              'componentDidUpdate|componentWillUnmount|componentDidCatch|debounceRendering',
            ].join('|')})$`,
          ),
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
