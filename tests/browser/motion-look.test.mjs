// How the chat screen's motion looks, in Debian's chromium under a stepped clock
// with a seeded random source: the emblem at several points of its shimmer, the
// head's flicker and the ambient field after fixed ticks, and the head sweeping
// while thinking, each compared with a reference picture in motion-look/ within a
// small per-pixel tolerance (after averaging over one glyph cell). VELMORAN_UPDATE_LOOK=1 writes the pictures anew;
// VELMORAN_LOOK_SAVE=DIR keeps this run's pictures there.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchChromium, pageDir, serveDirectory } from './browser.mjs';
import { decodePng, gridMismatches } from './glyph-grid.mjs';
import { fieldBlock, fieldStrip, glyphBlock, pictureGrid } from './screen-parts.mjs';

const lookDir = join(import.meta.dirname, 'motion-look');
const updating = process.env.VELMORAN_UPDATE_LOOK === '1';
const SEED = 20261216;
// Pictures are compared pixel by pixel after each is averaged over a box about one
// glyph cell in size: glyphs drawn into a canvas sit on whole pixels, where laid-out
// text puts them at fractions of one, which moves their edges by up to half a pixel.
const CELL_BOX = { width: 4, height: 7 };
// A pixel matches when no channel differs by more than this (of 255): the emblem's
// glyphs are drawn anew; the field's are as faint as 8% white, and drawn the same...
const PIXEL_TOLERANCE = 16;
const FIELD_PIXEL_TOLERANCE = 1;
// ...and a picture when at most this share of its pixels does not.
const MISMATCH_SHARE = 0.005;
// The band's gain (brightness over brightness at rest, 1 to 1/0.74) may differ by this.
const GAIN_TOLERANCE = 0.04;

const require = createRequire(join(pageDir, 'package.json'));

async function buildLookPage() {
  const { build } = require('vite');
  const { default: preact } = require('@preact/preset-vite');
  const outDir = mkdtempSync(join(tmpdir(), 'velmoran-motion-look-'));
  await build({
    root: lookDir,
    configFile: false,
    logLevel: 'warn',
    plugins: [preact()],
    // The test page lives outside page/: its packages are the page's own.
    resolve: {
      alias: [
        { find: '@fontsource', replacement: join(pageDir, 'node_modules', '@fontsource') },
        { find: /^preact(\/.*)?$/, replacement: `${join(pageDir, 'node_modules', 'preact')}$1` },
      ],
    },
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: join(lookDir, 'page.html') } },
  });
  return outDir;
}

let outDir;
let server;
let browser;
before(async () => {
  outDir = await buildLookPage();
  server = await serveDirectory(outDir);
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

// `scale`: device pixels per CSS pixel; `reducedMotion`: "reduce" to ask for less motion.
async function openChat({ scale = 1, reducedMotion = 'no-preference' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 1024 }, deviceScaleFactor: scale, reducedMotion });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(`${server.url}page.html`);
  await page.evaluate(async (seed) => {
    await Promise.all(['11px "Roboto Mono"', '28px Outfit', '15px "DM Sans"'].map((font) => document.fonts.load(font)));
    window.mountChat(seed);
    // The field lays itself out again when its size observer first reports.
    await window.renderedFrames(3);
  }, SEED);
  return { page, errors, close: () => context.close() };
}

const box = (page, selector) =>
  page.$eval(selector, (element) => {
    const r = element.getBoundingClientRect();
    const x = Math.floor(r.left);
    const y = Math.floor(r.top);
    return { x, y, width: Math.ceil(r.right) - x, height: Math.ceil(r.bottom) - y };
  });

// The field's corners, clear of the header, the emblem and the input form.
async function fieldAreas(page) {
  const panel = await box(page, '.chat-panel');
  return {
    'field-left': { x: panel.x, y: panel.y + 280, width: 280, height: 200 },
    'field-bottom-right': { x: panel.x + panel.width - 280, y: panel.y + panel.height - 200, width: 280, height: 180 },
  };
}

async function shoot(page, clip) {
  return page.screenshot({ clip, animations: 'allow', caret: 'initial' });
}

// Per-pixel comparison of cell-averaged pictures, done by the browser's own image
// decoder. With `rest` pictures (the same emblem with the band away from it), it
// also compares the band itself: each pixel's brightness over its brightness at
// rest is the band's gain there, whatever the glyphs' edges.
async function compare(page, actual, expected, rest, tolerance) {
  return page.evaluate(
    async ([images, tolerance, gainTolerance, cell]) => {
      const pixels = async (base64) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const { width, height } = bitmap;
        const raw = context.getImageData(0, 0, width, height).data;
        // The mean of each channel over the cell-sized box starting at each pixel.
        const data = new Float64Array(raw.length);
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            for (let ch = 0; ch < 3; ch++) {
              let sum = 0;
              let n = 0;
              for (let dy = 0; dy < cell.height && y + dy < height; dy++) {
                for (let dx = 0; dx < cell.width && x + dx < width; dx++, n++) sum += raw[((y + dy) * width + x + dx) * 4 + ch];
              }
              data[(y * width + x) * 4 + ch] = sum / n;
            }
          }
        }
        return { width, height, data };
      };
      const [x, y, xRest, yRest] = await Promise.all(images.map(pixels));
      if (x.width !== y.width || x.height !== y.height) return { size: [x.width, x.height, y.width, y.height] };
      let mismatched = 0;
      let worst = 0;
      let total = 0;
      let lit = 0;
      let gainMismatched = 0;
      let gainWorst = 0;
      // The panel's colour where nothing is drawn: the top left corner, averaged.
      const background = Math.min(x.data[0], y.data[0]);
      for (let i = 0; i < x.data.length; i += 4) {
        const d = Math.max(
          Math.abs(x.data[i] - y.data[i]),
          Math.abs(x.data[i + 1] - y.data[i + 1]),
          Math.abs(x.data[i + 2] - y.data[i + 2]),
        );
        total += d;
        worst = Math.max(worst, d);
        if (d > tolerance) mismatched++;
        if (xRest && yRest && xRest.data[i] - background > 12 && yRest.data[i] - background > 12) {
          lit++;
          const gain = (x.data[i] - background) / (xRest.data[i] - background);
          const expectedGain = (y.data[i] - background) / (yRest.data[i] - background);
          const g = Math.abs(gain - expectedGain);
          gainWorst = Math.max(gainWorst, g);
          if (g > gainTolerance) gainMismatched++;
        }
      }
      const count = x.data.length / 4;
      return {
        mismatchShare: mismatched / count,
        worst,
        mean: total / count,
        ...(lit ? { gainMismatchShare: gainMismatched / lit, gainWorst } : {}),
      };
    },
    [[actual, expected, ...(rest ?? [])].map((png) => png.toString('base64')), tolerance, GAIN_TOLERANCE, CELL_BOX],
  );
}

const reference = (name) => join(lookDir, `${name}.png`);

async function check(page, name, png, rest, tolerance = PIXEL_TOLERANCE) {
  const file = reference(name);
  if (updating || !existsSync(file)) {
    mkdirSync(lookDir, { recursive: true });
    writeFileSync(file, png);
    if (!updating) assert.fail(`no reference picture ${name}.png: written now, look at it and commit it`);
    return;
  }
  if (process.env.VELMORAN_LOOK_SAVE) writeFileSync(join(process.env.VELMORAN_LOOK_SAVE, `${name}.png`), png);
  const result = await compare(page, png, readFileSync(file), rest && [rest.actual, readFileSync(reference(rest.name))], tolerance);
  if (process.env.VELMORAN_LOOK_VERBOSE) console.log(name, JSON.stringify(result));
  const failed = result.size || result.mismatchShare > MISMATCH_SHARE || result.gainMismatchShare > MISMATCH_SHARE;
  if (failed) writeFileSync(join(tmpdir(), `velmoran-look-${name}.png`), png);
  const saved = `this rendering is in ${tmpdir()}/velmoran-look-${name}.png`;
  assert.equal(result.size, undefined, `${name}: size differs from the reference ${JSON.stringify(result.size)}`);
  assert.ok(
    result.mismatchShare <= MISMATCH_SHARE,
    `${name}: ${(result.mismatchShare * 100).toFixed(2)}% of cell-averaged pixels differ by more than ${tolerance} ` +
      `(worst ${result.worst.toFixed(1)}, mean ${result.mean.toFixed(2)}); ${saved}`,
  );
  if (rest) {
    assert.ok(
      result.gainMismatchShare <= MISMATCH_SHARE,
      `${name}: the band's brightness differs by more than ${GAIN_TOLERANCE} on ` +
        `${(result.gainMismatchShare * 100).toFixed(2)}% of the glyphs' pixels (worst ${result.gainWorst.toFixed(3)}); ${saved}`,
    );
  }
}

describe('the chat screen as it moves', () => {
  test('the emblem across its shimmer, the head flicker and the field match the reference pictures', async () => {
    const { page, errors, close } = await openChat();
    try {
      const areas = await fieldAreas(page);
      // Moments after the emblem has dimmed (900 ms): each on a head tick (90 ms),
      // the band at 47%, 66%, 86%, 5% and 24% of its 4.2 s crossing. At 3330 ms
      // (99%) the band is all but off the emblem: the rest it is measured against.
      const restTime = 3330;
      const emblemTimes = [1080, 1890, 2700, restTime, 3510, 4320];
      // Field ticks (140 ms): the 10th, 20th and 30th.
      const fieldTimes = [1400, 2800, 4200];
      const moments = [...new Set([...emblemTimes, ...fieldTimes])].sort((a, b) => a - b);
      const emblems = new Map();
      for (const t of moments) {
        await page.evaluate((time) => window.advanceTo(time), t);
        if (emblemTimes.includes(t)) emblems.set(t, await shoot(page, await box(page, 'pre.head')));
        if (fieldTimes.includes(t)) {
          for (const [name, clip] of Object.entries(areas)) {
            await check(page, `${name}-${t}ms`, await shoot(page, clip), undefined, FIELD_PIXEL_TOLERANCE);
          }
        }
      }
      const rest = { name: `emblem-${restTime}ms`, actual: emblems.get(restTime) };
      for (const [t, png] of emblems) await check(page, `emblem-${t}ms`, png, t === restTime ? undefined : rest);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('while thinking the head sweeps a band down its rows and shimmers faster', async () => {
    const { page, errors, close } = await openChat();
    try {
      await page.evaluate(() => window.advanceTo(1800));
      await page.click('.chat-suggestion');
      // The head glides to its compact size in 400 ms; the 14th thinking tick follows.
      for (let t = 1800 + 90; t <= 1800 + 14 * 90; t += 90) await page.evaluate((time) => window.advanceTo(time), t);
      await check(page, 'head-thinking', await shoot(page, await box(page, 'pre.head')));
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('held still while nobody watches, the band goes on from where it stood, as from one tick to the next', async () => {
    const { page, errors, close } = await openChat();
    try {
      const head = await box(page, 'pre.head');
      const at = async (t) => {
        await page.evaluate((time) => window.advanceTo(time), t);
        return shoot(page, head);
      };
      // One tick (90 ms) of the dimmed emblem: the band moves and a glyph or two change.
      const before = await at(990);
      const held = await at(1080);
      const tick = (await compare(page, held, before, undefined, PIXEL_TOLERANCE)).mean;
      // The window loses the focus for 2 s (half the band's crossing), then gets it back.
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await page.waitForFunction(() => document.documentElement.dataset.motion === 'calm');
      await page.evaluate(() => window.advanceTo(3080));
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await page.waitForFunction(() => document.documentElement.dataset.motion === 'full');
      const resumed = await at(3080);
      const next = await at(3170);
      const steps = {
        tick,
        resume: (await compare(page, resumed, held, undefined, PIXEL_TOLERANCE)).mean,
        after: (await compare(page, next, resumed, undefined, PIXEL_TOLERANCE)).mean,
      };
      assert.ok(steps.tick > 0, 'the band moves from tick to tick');
      assert.ok(steps.resume <= steps.tick && steps.after <= 2 * steps.tick, `mean brightness steps: ${JSON.stringify(steps)}`);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('under reduced motion the emblem is drawn as the moving one at rest: the same cells, weight and brightness', async () => {
    const heads = [];
    for (const reducedMotion of ['no-preference', 'reduce']) {
      const { page, errors, close } = await openChat({ reducedMotion });
      try {
        // Before the first tick the moving emblem is still at rest: plain white, its band not yet dimming it.
        await page.$eval('.ascii-field', (field) => (field.style.visibility = 'hidden'));
        const head = await box(page, 'pre.head');
        const png = await shoot(page, head);
        const emblem = await page.evaluate(glyphBlock, 'pre.head');
        const wrongCells = gridMismatches(decodePng(png), pictureGrid(emblem, head, 1), emblem.rows, { background: 23, threshold: 10, slack: 1.5 });
        assert.deepEqual(wrongCells, [], `${reducedMotion}: cells with ink where the text has none, or none where it has a glyph`);
        heads.push({ page, png, close });
        assert.deepEqual(errors, []);
      } catch (error) {
        await close();
        throw error;
      }
    }
    try {
      const [moving, still] = heads;
      const result = await compare(moving.page, still.png, moving.png, undefined, PIXEL_TOLERANCE);
      // How much light its glyphs give, and on how many pixels they are bright.
      const [movingInk, stillInk] = [moving, still].map(({ png }) => {
        const { width, height, bytes } = decodePng(png);
        let light = 0;
        let bright = 0;
        for (let i = 0; i < width * height; i++) {
          const over = bytes[i * 3] - 23;
          if (over > 0) light += over;
          if (over > 100) bright++;
        }
        return { light, bright };
      });
      const ratios = { light: stillInk.light / movingInk.light, bright: stillInk.bright / movingInk.bright };
      assert.ok(result.mismatchShare <= MISMATCH_SHARE, `the still emblem differs from the moving one at rest: ${JSON.stringify(result)}`);
      assert.ok(Math.abs(ratios.light - 1) < 0.03 && Math.abs(ratios.bright - 1) < 0.03, `still over moving: ${JSON.stringify(ratios)}`);
    } finally {
      for (const { close } of heads) await close();
    }
  });

  // At every device pixel ratio, fractional ones included, each glyph of the emblem
  // and of the field sits in its own cell, and no cell without one shows ink.
  for (const scale of [1, 1.25, 1.5, 1.75, 2]) {
    test(`at ${scale} device pixels per CSS pixel, the emblem and the field keep their cell grids`, async () => {
      const { page, errors, close } = await openChat({ scale });
      try {
        await page.evaluate(() => window.advanceTo(1080));
        // The emblem alone on the panel: its faintest glyphs are barely brighter than
        // the field's.
        await page.$eval('.ascii-field', (field) => (field.style.visibility = 'hidden'));
        const head = await box(page, 'pre.head');
        const emblem = await page.evaluate(glyphBlock, 'pre.head');
        const picture = decodePng(await shoot(page, head));
        // Its faintest glyphs ('.' and ':' at 6 px) stand about 20 over the panel.
        const wrongCells = gridMismatches(picture, pictureGrid(emblem, head, scale), emblem.rows, { background: 23, threshold: 10, slack: 1.5 });
        assert.deepEqual(wrongCells, [], 'emblem cells with ink where the text has none, or none where it has a glyph');
        await page.$eval('.ascii-field', (field) => (field.style.visibility = ''));

        // The field along the panel's right edge; its glyphs are white at 8%, faded
        // further towards the middle.
        const strip = fieldStrip(await page.evaluate(fieldBlock), scale);
        const fieldPicture = decodePng(await shoot(page, strip.clip));
        const wrongField = gridMismatches(fieldPicture, strip.grid, strip.rows, { background: 23, threshold: 5, slack: 1.5 });
        assert.deepEqual(wrongField, [], 'field cells with ink where the text has none, or none where it has a glyph');
        assert.ok(strip.rows.join('').trim().length > 20, 'the strip holds glyphs');
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }
});
