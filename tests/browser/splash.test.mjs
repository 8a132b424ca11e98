// The splash and the chat screen's animations in Debian's chromium: the hand-over
// about 3.8 s after the splash is first drawn (2.2 s with reduced motion), the
// emblem drawn being the product's own, the head and the ambient field.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { readLogoArt } from '../../scripts/logo-art.mjs';
import { injectHostStandIn, startPageBrowser, waitInPage } from './browser.mjs';

const logoArt = readLogoArt();
const emblem = logoArt.join('\n');

// Records, on the page's own clock, when the splash and the chat screen first appear,
// and when the splash's fade begins and when its overlay is gone. Upper bounds are
// timers of the page's own, started with the splash's first frame (and the fade's):
// on a busy machine they run late as the page's timers do, so what came first says
// how long the page took in its own terms.
function recordHandOver() {
  const seen = { fired: [] };
  globalThis.__handOver = seen;
  const afterFirstFrame = (ms, name) =>
    requestAnimationFrame(() => setTimeout(() => seen.fired.push(name), ms));
  new MutationObserver(() => {
    const now = performance.now();
    if (seen.splash === undefined && document.querySelector('.splash-logo')) {
      seen.splash = now;
      for (const ms of [3700, 9000]) afterFirstFrame(ms, `splash + ${ms} ms`);
    }
    if (seen.chat === undefined && document.querySelector('.chat-panel')) {
      seen.chat = now;
      seen.firedBeforeChat = [...seen.fired];
    }
    if (seen.fading === undefined && document.querySelector('.splash-overlay-leaving')) {
      seen.fading = now;
      seen.pointedAtFading = document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('.splash-overlay') !== null;
      afterFirstFrame(1000, 'fade + 1000 ms');
    }
    if (seen.fading !== undefined && seen.gone === undefined && !document.querySelector('.splash-overlay')) {
      seen.gone = now;
      seen.firedBeforeGone = [...seen.fired];
    }
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
}

// The fade runs its whole 500 ms: no transition ending inside the splash cuts it
// short, and the 600 ms fallback, started once the fade is drawn, ends it at the
// latest: before a timer of 1000 ms started with the fade's first frame.
// Fading, the splash takes no click: it goes to the chat screen showing through.
async function assertWholeFade(page) {
  const { fading, gone, pointedAtFading, firedBeforeGone } = await waitInPage(
    page,
    () => globalThis.__handOver.gone !== undefined && globalThis.__handOver,
    undefined,
    60_000,
  );
  assert.ok(gone - fading >= 480, `the fade took ${Math.round(gone - fading)} ms`);
  assert.ok(!firedBeforeGone.includes('fade + 1000 ms'), `the fade took ${Math.round(gone - fading)} ms, past its fallback`);
  await firesInPage(page, 'fade + 1000 ms');
  assert.equal(pointedAtFading, false, 'a click while the splash fades reaches the chat screen');
}

// Waits for the bound `name` to fire: it was running, so what came before it counts.
const firesInPage = (page, name) => waitInPage(page, (bound) => globalThis.__handOver.fired.includes(bound), name, 60_000);

const differingCells = (text) => [...text].filter((ch, i) => ch !== emblem[i]).length + Math.abs(text.length - emblem.length);

let env;
before(async () => {
  assert.equal(logoArt.length, 59);
  env = await startPageBrowser();
});
after(async () => {
  await env?.close();
});

async function openPage(reducedMotion, viewport = { width: 1440, height: 992 }) {
  const context = await env.browser.newContext({ viewport, reducedMotion });
  await injectHostStandIn(context);
  await context.addInitScript(recordHandOver);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(env.url);
  return { page, errors, close: () => context.close() };
}

const handOverAfter = (page) =>
  waitInPage(page, () => globalThis.__handOver.chat !== undefined && globalThis.__handOver, undefined, 60_000);

describe('the splash', () => {
  test('assembles the emblem, lets it breathe, and hands over about 3.8 s after it is first drawn', async () => {
    const { page, errors, close } = await openPage('no-preference');
    try {
      // While it assembles, the block already has the emblem's rows and lengths.
      const early = await page.$eval('.splash-logo', (pre) => pre.textContent);
      assert.deepEqual(
        early.split('\n').map((row) => row.length),
        logoArt.map((row) => row.length),
      );
      await page.waitForSelector('.splash-logo.breathe', { timeout: 30_000 });
      const whole = await page.$eval('.splash-logo', (pre) => pre.textContent);
      assert.ok(differingCells(whole) <= 2, 'the completed emblem is the product emblem, give or take a flicker');
      // The name settles by 1700 ms and the label by 1850 ms, a little after the emblem.
      await waitInPage(page, () =>
        [...document.querySelectorAll('.scramble-text')].map((p) => p.lastElementChild.textContent).join('|') === 'Velmoran|V1.0',
      );
      await waitInPage(page, () => document.querySelector('[role="progressbar"]').getAttribute('aria-valuenow') === '100');

      const { splash, chat, firedBeforeChat } = await handOverAfter(page);
      const took = chat - splash;
      assert.ok(took >= 3700, `hand-over after ${Math.round(took)} ms`);
      assert.ok(!firedBeforeChat.includes('splash + 9000 ms'), `hand-over after ${Math.round(took)} ms, later than 9 s of the page's timers`);
      await firesInPage(page, 'splash + 9000 ms');
      await assertWholeFade(page);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('with reduced motion it draws everything whole at once and hands over after about 2.2 s', async () => {
    const { page, errors, close } = await openPage('reduce');
    try {
      const first = await page.$eval('.splash-logo', (pre) => ({ text: pre.textContent, breathe: pre.classList.contains('breathe') }));
      assert.equal(first.text, emblem);
      assert.equal(first.breathe, false);
      const texts = await page.$$eval('.scramble-text', (items) => items.map((p) => p.lastElementChild.textContent));
      assert.deepEqual(texts, ['Velmoran', 'V1.0']);

      const { splash, chat, firedBeforeChat } = await handOverAfter(page);
      const took = chat - splash;
      // Not the full splash's 3.8 s: before a timer of 3.7 s started with its first frame.
      assert.ok(took >= 2100, `hand-over after ${Math.round(took)} ms`);
      assert.ok(!firedBeforeChat.includes('splash + 3700 ms'), `hand-over after ${Math.round(took)} ms, later than 3.7 s of the page's timers`);
      await firesInPage(page, 'splash + 3700 ms');
      await assertWholeFade(page);

      // The chat head stays exactly the emblem, still.
      await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
      const head = await page.$eval('pre.head', (pre) => ({ text: pre.textContent, breathe: pre.classList.contains('breathe') }));
      assert.equal(head.text, emblem);
      assert.equal(head.breathe, false);
      const field = await page.$eval('.ascii-field', (pre) => pre.textContent);
      // Five beats of the field's 140 ms, on the page's own timers: a moving field would have changed.
      await page.evaluate(() => new Promise((done) => {
        let left = 5;
        const beat = () => (--left > 0 ? setTimeout(beat, 140) : done());
        setTimeout(beat, 140);
      }));
      assert.equal(await page.$eval('.ascii-field', (pre) => pre.textContent), field, 'the field stays still');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

describe('the chat screen', () => {
  test('the head flickers a cell or two of the emblem while idle', async () => {
    const { page, close } = await openPage('no-preference');
    try {
      await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 60_000 });
      const head = await page.$eval('pre.head', (pre) => ({
        classes: [...pre.classList].sort(),
        fontSize: getComputedStyle(pre).fontSize,
      }));
      assert.deepEqual(head.classes, ['breathe', 'head', 'logo']);
      assert.equal(head.fontSize, '6px');
      // Sampled on the page's frames until it has changed: each sample is the emblem, give or take a cell or two.
      const samples = await waitInPage(page, () => {
        const text = document.querySelector('pre.head').textContent;
        const seen = (globalThis.__headSamples ??= []);
        seen.push(text);
        return seen.length >= 10 && new Set(seen).size > 1 && seen;
      }, undefined, 60_000);
      for (const text of samples) assert.ok(differingCells(text) <= 2);
    } finally {
      await close();
    }
  });

  test('the ambient field covers the panel and is laid out afresh when the window is resized', async () => {
    const { page, close } = await openPage('no-preference');
    try {
      await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 60_000 });
      const measure = () =>
        page.$eval('.ascii-field', (pre) => {
          const panel = pre.parentElement.getBoundingClientRect();
          const rows = pre.textContent.split('\n');
          return {
            width: panel.width,
            height: panel.height,
            rows: rows.length,
            columns: rows[0].length,
            text: pre.textContent,
            drawnHeight: pre.scrollHeight,
          };
        });
      const first = await measure();
      assert.equal(first.rows, Math.ceil(first.height / 14));
      // One 14 px line per row, and no more.
      assert.ok(Math.abs(first.drawnHeight - first.rows * 14) <= 1, `${first.drawnHeight} px drawn`);
      // Roboto Mono's cells are 0.6 em wide: 6.6 px at 11 px.
      assert.ok(Math.abs(first.columns - Math.ceil(first.width / 6.6)) <= 1, `${first.columns} columns`);
      assert.match(first.text, /^[ .:+*\n]+$/);
      assert.equal(await page.$eval('.ascii-field', (pre) => getComputedStyle(pre).pointerEvents), 'none');

      await page.setViewportSize({ width: 1100, height: 760 });
      const resized = await waitInPage(
        page,
        (rows) => {
          const pre = document.querySelector('.ascii-field');
          return pre.textContent.split('\n').length !== rows && pre.textContent.split('\n').length;
        },
        first.rows,
      );
      const again = await measure();
      assert.equal(resized, Math.ceil(again.height / 14));
      assert.ok(again.columns < first.columns);
    } finally {
      await close();
    }
  });
});
