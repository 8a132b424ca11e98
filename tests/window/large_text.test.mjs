// The real window with the desktop's Large Text (GDK_DPI_SCALE under X11, which the
// web view turns into a zoom of the whole page): at text scales 1.25 and 1.5, in
// windows of 1440 x 1024, 1440 x 900, 1366 x 768 and 1024 x 720, the splash and the
// welcome layout show whole, every text grows with the rest (the message box and
// the hints as much as the messages), and the splash emblem keeps every glyph in its
// own cell, as at scale 1; so do the chat screen's emblem and the ambient field in
// all but the smallest window. Set VELMORAN_SHOTS to a folder to keep pictures of
// the window and a close-up of its emblem.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { gridMismatches, steadyRows } from '../browser/glyph-grid.mjs';
import {
  fieldBlock, fieldStrip, glyphBlock, partsOutside, pictureGrid, splashParts, welcomeParts, whole,
} from '../browser/screen-parts.mjs';
import { capture, findWindow, run, startDisplay, startSession, waitFor, waitForPage, windowGeometry } from './harness.mjs';

// The window opens at the design size; the smaller ones follow by resizing it, and
// the page is loaded anew in each.
const sizes = [
  [1440, 1024],
  [1440, 900],
  [1366, 768],
  [1024, 720],
];

// The designed size of each text, in CSS pixels, which the zoom draws larger: the
// welcome layout's, and then a conversation's.
const welcomeTexts = { '.chat-title': '28px', '.chat-tagline': '15px', '.chat-suggestion': '11px', '.chat-input': '15px', '.chat-footer': '10px' };
const conversationTexts = { '.chat-bubble': '15px', '.chat-reply': '15px', '.chat-input': '15px', '.chat-footer': '10px' };

// In the page: the font size of the first element of each selector.
const fontSizes = (selectors) =>
  Object.fromEntries(selectors.map((selector) => [selector, getComputedStyle(document.querySelector(selector)).fontSize]));

// Runs `fn` (a function of the shared module, which uses nothing outside itself) in the page.
const inPage = (session, fn, ...args) => session.execute(`return (${fn})(...arguments);`, args);

// Device pixels per CSS pixel in the window: the zoom shows as a page narrower than
// its window.
const pageScale = (session) =>
  session.execute('return devicePixelRatio * outerWidth / document.documentElement.getBoundingClientRect().width;');

// The part of a window capture at `clip` (CSS pixels), as a picture.
function cut(shot, clip, scale) {
  const x = Math.floor(clip.x * scale);
  const y = Math.floor(clip.y * scale);
  const width = Math.ceil((clip.x + clip.width) * scale) - x;
  const height = Math.ceil((clip.y + clip.height) * scale) - y;
  const bytes = Buffer.alloc(width * height * 3);
  for (let row = 0; row < height; row++) {
    shot.bytes.copy(bytes, row * width * 3, ((y + row) * shot.width + x) * 3, ((y + row) * shot.width + x + width) * 3);
  }
  return { picture: { width, height, bytes }, origin: { x: x / scale, y: y / scale } };
}

// In the page: calls back once the ambient field, if the page shows one, has no
// changed cell left to draw, and two frames later.
const fieldDrawnAndShown = `const done = arguments[0];
  const field = document.querySelector('.ascii-field');
  const shown = () => requestAnimationFrame(() => requestAnimationFrame(() => done()));
  const check = () => ((field?.cellsToDraw?.() ?? 0) === 0 ? shown() : requestAnimationFrame(check));
  check();`;

// A capture of the window and the glyph blocks read by `reads` ([function, ...args]
// each) around it. Glyphs change as it is taken (the field a few cells every 140 ms,
// the emblems a glyph or two): cells that changed in between are left unchecked.
async function captureWithText(session, display, id, reads) {
  const readAll = () => Promise.all(reads.map(([fn, ...args]) => inPage(session, fn, ...args)));
  const before = await readAll();
  // The field draws a changed cell a frame or more after its text changes (more on a
  // busy machine, where the emblem takes frames for itself): the picture is taken
  // once the field has drawn every cell changed so far, and the frame that drew the
  // last of them is shown, two frames on.
  await session.executeAsync(fieldDrawnAndShown);
  const shot = capture(display, id);
  const after = await readAll();
  return { shot, blocks: before.map((block, i) => ({ ...block, rows: steadyRows(block.rows, after[i].rows) })) };
}

// Every glyph of `block` in its own cell, in a capture of the window.
function assertBlockOnGrid(shot, block, scale, what) {
  const [left, top, width, height] = block.rect;
  const { picture, origin } = cut(shot, { x: left, y: top, width, height }, scale);
  const wrong = gridMismatches(picture, pictureGrid(block, origin, scale), block.rows, { background: 23, threshold: 10, slack: 1.5 });
  assert.deepEqual(wrong, [], `${what}: cells with ink where the text has none, or none where it has a glyph`);
}

function keepShot(display, id, name, crop) {
  if (!process.env.VELMORAN_SHOTS) return;
  mkdirSync(process.env.VELMORAN_SHOTS, { recursive: true });
  const file = join(process.env.VELMORAN_SHOTS, `${name}.png`);
  execFileSync('import', ['-silent', '-window', id, file], { env: display.env });
  // A close-up shows the device pixels three times over, each as a square.
  if (crop) execFileSync('convert', [file, '-crop', crop, '+repage', '-scale', '300%', file]);
}

for (const textScale of ['1.25', '1.5']) {
  test(`with text scaled by ${textScale}: the screens show whole and the glyph pictures keep their cells`, async () => {
    const display = await startDisplay();
    const session = await startSession({ ...display, env: { ...display.env, GDK_DPI_SCALE: textScale } });
    try {
      await waitForPage(session);
      const id = await findWindow(display);
      for (const [width, height] of sizes) {
        const what = `${width}x${height} at ${textScale}`;
        run('xdotool', ['windowsize', id, String(width), String(height)], display.env);
        await waitFor(() => windowGeometry(display, id).width === width && windowGeometry(display, id).height === height, { what });
        // The page loaded anew in this window, from the splash on: the old page, marked,
        // may still show its own splash for a while after the reload is asked for.
        await session.execute('window.__oldPage = true; location.reload();');
        await waitFor(() => session.execute('return !window.__oldPage && !!document.querySelector(".splash-logo")').catch(() => false), { what: 'the splash' });
        // Drawn: the panel's size is measured before the first frame is painted.
        await session.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]));');
        const splashScale = await pageScale(session);
        assert.ok(Math.abs(splashScale - Number(textScale)) < 0.01, `the page is zoomed by ${splashScale}`);
        assert.deepEqual(await inPage(session, partsOutside, splashParts, splashScale), whole(splashParts), `splash, ${what}`);
        // The emblem whole: from then on the splash flickers its glyphs, never its spaces.
        await waitFor(() => session.execute('return document.querySelector(".splash-logo").classList.contains("breathe")'), { what: 'the emblem whole' });
        const splash = await captureWithText(session, display, id, [[glyphBlock, '.splash-logo']]);
        assertBlockOnGrid(splash.shot, splash.blocks[0], splashScale, `splash emblem, ${what}`);

        await waitFor(() => session.execute('return !document.querySelector(".splash-overlay") && !!document.querySelector("pre.head canvas")'), { what: 'the chat screen' });
        // The field lays itself out again after a resize.
        await session.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]));');
        const scale = await pageScale(session);
        assert.deepEqual(await inPage(session, partsOutside, welcomeParts, scale), whole(welcomeParts), `welcome, ${what}`);

        assert.deepEqual(await inPage(session, fontSizes, Object.keys(welcomeTexts)), welcomeTexts, `welcome texts, ${what}`);

        // The emblem and the field alone: in a small window the welcome texts and the
        // form reach into the strip of the field that is checked.
        const hideTexts = async (visibility) => {
          await session.execute(`for (const e of document.querySelectorAll(".chat-header, .chat-conversation, .chat-form")) e.style.visibility = "${visibility}";`);
          await session.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]));');
        };
        await hideTexts('hidden');
        const { shot, blocks: [head, field] } = await captureWithText(session, display, id, [[glyphBlock, 'pre.head'], [fieldBlock]]);
        await hideTexts('');
        // In the smallest window the chat emblem gives its room to the texts: its
        // cells are a device pixel or two, too small to tell one glyph from another,
        // and the field's strip lies in its fade.
        if (width > 1024) {
          assertBlockOnGrid(shot, head, scale, `chat emblem, ${what}`);
          const strip = fieldStrip(field, scale);
          const { picture, origin } = cut(shot, strip.clip, scale);
          const grid = { ...strip.grid, left: strip.grid.left + (strip.clip.x - origin.x) * scale, top: strip.grid.top + (strip.clip.y - origin.y) * scale };
          assert.deepEqual(gridMismatches(picture, grid, strip.rows, { background: 23, threshold: 5, slack: 1.5 }), [], `field, ${what}`);
        }

        if (width === 1366 && textScale === '1.25') {
          keepShot(display, id, 'real-window-large-text-1366x768');
          const [left, top, w, h] = head.rect.map((v) => Math.round(v * scale));
          keepShot(display, id, 'real-window-large-text-emblem-close-up', `${w}x${h}+${left}+${top}`);
        }

        // A question and its reply: the message box writes as large as the messages.
        await session.execute('document.querySelector(".chat-suggestion").click();');
        await waitFor(() => session.execute('return !!document.querySelector(".chat-reply") && !document.querySelector(".cursor")'), { what: 'the reply' });
        assert.deepEqual(await inPage(session, fontSizes, Object.keys(conversationTexts)), conversationTexts, `conversation texts, ${what}`);
        if (width === 1024 && textScale === '1.5') keepShot(display, id, 'real-window-large-text-conversation-1024x720');
      }
    } finally {
      await session.stop();
      await display.stop();
    }
  });
}
