// The splash and the chat screen in windows from the smallest to the largest: every
// part the user must see lies whole inside the panel, nothing is cut off by an
// element that clips it, every text has its designed size in every window, and
// from the design size up everything else has too. Set VELMORAN_SHOTS to a folder
// to keep a picture of each screen.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openHostedPage, startPageBrowser } from './browser.mjs';
import { decodePng, gridMismatches } from './glyph-grid.mjs';
import { glyphBlock, partsOutside, pictureGrid, splashParts, welcomeParts, whole } from './screen-parts.mjs';

// Page sizes: the smallest window, a 1366 x 768 laptop under a desktop panel, a
// 1280 x 800 laptop, the design size and a large monitor.
const sizes = [
  { width: 1024, height: 720 },
  { width: 1366, height: 736 },
  { width: 1280, height: 800 },
  { width: 1440, height: 1024 },
  { width: 2560, height: 1440 },
];

// Large text: the desktop's text scaling zooms the whole page. Chromium zooms by
// drawing each CSS pixel on `zoom` device pixels, leaving the window that many times
// fewer CSS pixels; the smallest window, a 1366 x 768 laptop, a 1440 x 900 one and the design size.
const zoomed = [
  { width: 1024, height: 720, zoom: 1.25 },
  { width: 1024, height: 720, zoom: 1.5 },
  { width: 1366, height: 768, zoom: 1.25 },
  { width: 1366, height: 768, zoom: 1.5 },
  { width: 1440, height: 900, zoom: 1.25 },
  { width: 1440, height: 900, zoom: 1.5 },
  { width: 1440, height: 1024, zoom: 1.25 },
  { width: 1440, height: 1024, zoom: 1.5 },
];

// The computed values of some properties, for each [selector, properties] pair.
const stylesOf = (page, list) =>
  page.evaluate(
    (pairs) =>
      pairs.map(([selector, properties]) => {
        const style = getComputedStyle(document.querySelector(selector));
        return Object.fromEntries(properties.map((property) => [property, style[property]]));
      }),
    list,
  );

let env;
before(async () => {
  env = await startPageBrowser();
});
after(async () => {
  await env?.close();
});

async function open(viewport, zoom = 1) {
  // Reduced motion draws the splash whole at once, at its final size.
  const opened = await openHostedPage(env, {
    viewport: { width: Math.round(viewport.width / zoom), height: Math.round(viewport.height / zoom) },
    deviceScaleFactor: zoom,
    reducedMotion: 'reduce',
  });
  await opened.page.evaluate(() => document.fonts.ready);
  return opened;
}

async function keepShot(page, name) {
  if (!process.env.VELMORAN_SHOTS) return;
  mkdirSync(process.env.VELMORAN_SHOTS, { recursive: true });
  await page.screenshot({ path: join(process.env.VELMORAN_SHOTS, `${name}.png`) });
}

// Each part's designed sizes, which hold from the design size (1440 x 1024) up.
const designedSplash = [
  ['.splash-logo', { fontSize: '8px', lineHeight: '9px' }],
  ['.splash-panel', { rowGap: '25px' }],
  ['.splash-titles', { columnGap: '15px' }],
  ['.splash-name', { fontSize: '100px' }],
  ['.splash-label', { fontSize: '25px', width: '46px', height: '50px' }],
  ['.load-bar', { width: '200px', height: '2px' }],
];
const designedWelcome = [
  ['pre.head', { fontSize: '6px', lineHeight: '6.75px' }],
  ['.chat-head-box', { paddingTop: '32px', paddingBottom: '20px' }],
  ['.chat-main', { paddingBottom: '40px' }],
  ['.chat-welcome', { rowGap: '8px', paddingTop: '4px' }],
  ['.chat-title', { fontSize: '28px' }],
  ['.chat-tagline', { fontSize: '15px', paddingBottom: '16px' }],
  ['.chat-suggestions', { columnGap: '8px', marginBottom: '12px' }],
  ['.chat-suggestion', { fontSize: '11px', paddingTop: '6px', paddingLeft: '12px' }],
  ['.chat-form', { paddingTop: '12px', paddingBottom: '24px', paddingLeft: '28px' }],
  ['.chat-input-row', { columnGap: '12px', paddingTop: '12px', paddingLeft: '16px', borderTopLeftRadius: '16px' }],
  ['.chat-input', { fontSize: '15px', maxHeight: '160px' }],
  ['.chat-send', { width: '28px', height: '28px' }],
  ['.chat-footer', { fontSize: '10px', marginTop: '8px' }],
];

async function assertDesigned(page, designed) {
  const drawn = await stylesOf(page, designed.map(([selector, sizes]) => [selector, Object.keys(sizes)]));
  assert.deepEqual(drawn, designed.map(([, sizes]) => sizes));
}

// The splash emblem's glyphs each in their own cell, as at scale 1, in the device
// pixels of a picture of it.
async function assertSplashEmblemGrid(page, zoom) {
  const emblem = await page.evaluate(glyphBlock, '.splash-logo');
  const [left, top, width, height] = emblem.rect;
  const clip = { x: Math.floor(left), y: Math.floor(top), width: Math.ceil(left + width) - Math.floor(left), height: Math.ceil(top + height) - Math.floor(top) };
  const picture = decodePng(await page.screenshot({ clip }));
  const grid = pictureGrid(emblem, clip, zoom);
  assert.deepEqual(gridMismatches(picture, grid, emblem.rows, { background: 23, threshold: 10, slack: 1.5 }), [], 'splash emblem');
}

async function assertScreensFit({ page, errors }, named, { designed = false, zoom = 1 } = {}) {
  assert.deepEqual(await page.evaluate(partsOutside, splashParts), whole(splashParts), 'splash');
  if (designed) await assertDesigned(page, designedSplash);
  if (zoom !== 1) await assertSplashEmblemGrid(page, zoom);
  await keepShot(page, `splash-${named}`);

  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  assert.deepEqual(await page.evaluate(partsOutside, welcomeParts), whole(welcomeParts), 'welcome');
  // Nothing of the welcome layout is left to scroll to.
  const scroll = await page.$eval('.chat-conversation', (area) => area.scrollHeight - area.clientHeight);
  assert.ok(scroll <= 1, `the welcome text scrolls by ${scroll} px`);
  if (designed) await assertDesigned(page, designedWelcome);
  await keepShot(page, `welcome-${named}`);
  assert.deepEqual(errors, []);
}

// Every text of the two screens, and of a conversation.
const splashTexts = ['.title-label', '.splash-name', '.splash-label'];
const welcomeTexts = [
  '.chat-version', '.chat-header-end', '.chat-title', '.chat-tagline', '.chat-suggestion',
  '.chat-prompt', '.chat-input', '.chat-footer > :first-child', '.chat-footer > :last-child',
];
const conversationTexts = ['.chat-bubble', '.chat-speaker', '.chat-reply', '.chat-input'];

// In the page: each text's font size and line box, as drawn.
const textSizes = (page, selectors) =>
  page.evaluate(
    (list) =>
      Object.fromEntries(
        list.map((selector) => {
          const element = document.querySelector(selector);
          const style = getComputedStyle(element);
          return [selector, { fontSize: style.fontSize, lineHeight: style.lineHeight }];
        }),
      ),
    selectors,
  );

// The texts of each screen in a window, the conversation's after one question.
async function textsIn(viewport, zoom = 1) {
  const { page, close } = await open(viewport, zoom);
  const named = `${viewport.width}x${viewport.height}${zoom === 1 ? '' : `-text-${zoom}`}`;
  try {
    const splash = await textSizes(page, splashTexts);
    await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
    const welcome = await textSizes(page, welcomeTexts);
    await page.locator('textarea').fill('Show my open positions');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.chat-reply') && !document.querySelector('.cursor'), null, { timeout: 30_000 });
    const conversation = await textSizes(page, conversationTexts);
    await keepShot(page, `conversation-${named}`);
    // The message box's text as large as the messages'.
    const input = await page.$eval('.chat-input', (box) => box.getBoundingClientRect().height);
    return { splash, welcome, conversation, input };
  } finally {
    await close();
  }
}

describe('every text keeps its designed size', () => {
  let designed;
  before(async () => {
    designed = await textsIn({ width: 1440, height: 1024 });
  });
  const smaller = [
    { width: 1024, height: 720 },
    { width: 1366, height: 736 },
    { width: 1280, height: 800 },
    { width: 1024, height: 720, zoom: 1.5 },
  ];
  for (const { zoom, ...viewport } of smaller) {
    const named = `${viewport.width}x${viewport.height}${zoom ? ` with text scaled by ${zoom}` : ''}`;
    test(`${named}: the splash, the welcome layout and a conversation draw every text as at 1440x1024`, async () => {
      assert.deepEqual(await textsIn(viewport, zoom), designed);
    });
  }
  test('the message box writes as large as the messages', () => {
    assert.equal(designed.conversation['.chat-input'].fontSize, designed.conversation['.chat-bubble'].fontSize);
  });
});

describe('every screen fits the window', () => {
  for (const viewport of sizes) {
    const named = `${viewport.width}x${viewport.height}`;
    const designSizeOrLarger = viewport.width >= 1440 && viewport.height >= 1024;
    const also = designSizeOrLarger ? ', at their designed sizes' : '';
    test(`${named}: the splash and the welcome layout show whole inside the panel${also}`, async () => {
      const opened = await open(viewport);
      try {
        await assertScreensFit(opened, named, { designed: designSizeOrLarger });
      } finally {
        await opened.close();
      }
    });
  }

  for (const { zoom, ...viewport } of zoomed) {
    const named = `${viewport.width}x${viewport.height}-text-${zoom}`;
    test(`${viewport.width}x${viewport.height} with text scaled by ${zoom}: the screens show whole, the emblem on its grid`, async () => {
      const opened = await open(viewport, zoom);
      try {
        await assertScreensFit(opened, named, { zoom });
      } finally {
        await opened.close();
      }
    });
  }
});
