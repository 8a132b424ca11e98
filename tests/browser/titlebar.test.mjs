// The title bar in Debian's chromium: its size and layout on each platform, the
// window commands it sends through the host's bridge, and its hover colours.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { hostCalls, injectHostStandIn, startPageBrowser } from './browser.mjs';
import { decodePng } from './glyph-grid.mjs';

const linuxAgent =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
const macAgent =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const viewport = { width: 1440, height: 1024 };

let env;
before(async () => {
  env = await startPageBrowser();
});
after(async () => {
  await env?.close();
});

async function openPage(contextOptions = {}, standIn = {}) {
  const context = await env.browser.newContext({ viewport, userAgent: linuxAgent, ...contextOptions });
  await injectHostStandIn(context, standIn);
  const page = await context.newPage();
  await page.goto(env.url);
  await page.waitForSelector('header[data-drag-region="true"]');
  return { page, close: () => context.close() };
}

function measureBar(page) {
  return page.evaluate(() => {
    const header = document.querySelector('header');
    const label = header.querySelector('.title-label');
    const text = document.createRange();
    text.selectNodeContents(label);
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
    };
    return {
      bar: box(header),
      labelBox: box(label),
      labelText: box(text),
      labelStyle: (({ fontSize, letterSpacing, color, pointerEvents }) => ({ fontSize, letterSpacing, color, pointerEvents }))(
        getComputedStyle(label),
      ),
      border: getComputedStyle(header).borderBottom,
      buttons: [...header.querySelectorAll('button')].map((button) => ({
        label: button.getAttribute('aria-label'),
        ...box(button),
        icon: box(button.querySelector('svg')),
      })),
    };
  });
}

describe('title bar on Windows and Linux', () => {
  let session;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session?.close();
  });

  test('is 32 px high with three 46 px caption buttons packed to the right end', async () => {
    const { bar, buttons, border } = await measureBar(session.page);
    assert.equal(bar.height, 32);
    assert.equal(bar.width, viewport.width);
    assert.equal(border, '1px solid rgba(255, 255, 255, 0.06)');
    assert.deepEqual(
      buttons.map((button) => button.label),
      ['Minimize', 'Maximize', 'Close'],
    );
    buttons.forEach((button, index) => {
      assert.equal(button.width, 46);
      assert.equal(button.top, 0);
      assert.equal(button.height, 31, 'stretched to the bar, above its bottom border');
      assert.equal(button.right, viewport.width - 46 * (2 - index));
      // The 12 px icon sits in the middle of its button.
      assert.equal(button.icon.width, 12);
      assert.equal(button.icon.left - button.left, 17);
    });
  });

  test('at one device pixel per CSS pixel the Minimize and Maximize strokes are crisp: whole pixels of the icon colour', async () => {
    for (const label of ['Minimize', 'Maximize']) {
      const { bytes } = decodePng(await session.page.locator(`button[aria-label="${label}"]`).screenshot());
      // The bar is #1c1c1c (28) and the icon #a3a3a3 (163): nothing half-way between.
      const channel = [...bytes].filter((_, i) => i % 3 === 0);
      const ink = channel.filter((v) => v > 28 + 10);
      const blurred = ink.filter((v) => v < 163 - 10);
      assert.ok(ink.length >= 10, `${label}: ${ink.length} pixels with ink`);
      assert.deepEqual(blurred, [], `${label}: pixels between the bar's colour and the icon's`);
    }
  });

  test('its label is centred on the whole width, not on the space left of the buttons', async () => {
    const { labelBox, labelText, labelStyle } = await measureBar(session.page);
    assert.equal(labelBox.left, 0);
    assert.equal(labelBox.width, viewport.width);
    assert.deepEqual(labelStyle, {
      fontSize: '11px',
      letterSpacing: '1.98px',
      color: 'rgba(163, 163, 163, 0.7)',
      pointerEvents: 'none',
    });
    // The text's box includes the spacing after its last letter (1.98 px).
    const centre = (labelText.left + labelText.right) / 2;
    assert.ok(Math.abs(centre - viewport.width / 2) <= 1.5, `label centred at ${centre}`);
  });

  test('a press over the label lands on the bar itself', async () => {
    const target = await session.page.evaluate(() => {
      const label = document.querySelector('.title-label').getBoundingClientRect();
      return document.elementFromPoint(label.left + label.width / 2, label.top + label.height / 2).tagName;
    });
    assert.equal(target, 'HEADER');
  });

  test('each caption button sends its window command with the label alone', async () => {
    const { page } = session;
    await page.click('button[aria-label="Minimize"]');
    await page.click('button[aria-label="Maximize"]');
    await page.click('button[aria-label="Maximize"]', { position: { x: 23, y: 15 } });
    await page.click('button[aria-label="Close"]');
    const calls = (await hostCalls(page)).filter((call) => call.command.startsWith('window_'));
    assert.deepEqual(calls, [
      { command: 'window_minimize', args: '{"label":"main"}', options: null },
      { command: 'window_toggle_maximize', args: '{"label":"main"}', options: null },
      { command: 'window_toggle_maximize', args: '{"label":"main"}', options: null },
      { command: 'window_close', args: '{"label":"main"}', options: null },
    ]);
    // The maximize button stays what it is.
    const labels = await page.$$eval('header button', (buttons) => buttons.map((b) => b.getAttribute('aria-label')));
    assert.deepEqual(labels, ['Minimize', 'Maximize', 'Close']);
  });

  test('hover colours: white text, a light background, red for Close', async () => {
    const { page } = session;
    const colours = async (label) => {
      await page.hover(`button[aria-label="${label}"]`);
      // Wait out the 150 ms colour transition.
      await page.waitForFunction(
        (name) => getComputedStyle(document.querySelector(`button[aria-label="${name}"]`)).color === 'rgb(255, 255, 255)',
        label,
      );
      return page.$eval(`button[aria-label="${label}"]`, async (b) => {
        await Promise.all(b.getAnimations().map((a) => a.finished.catch(() => {})));
        return getComputedStyle(b).backgroundColor;
      });
    };
    assert.equal(await colours('Minimize'), 'rgba(255, 255, 255, 0.1)');
    assert.equal(await colours('Close'), 'rgb(196, 43, 28)');
  });
});

test('outside the host the buttons are drawn but send nothing', async () => {
  const { page, close } = await openPage({}, { hosted: false });
  try {
    for (const label of ['Minimize', 'Maximize', 'Close']) await page.click(`button[aria-label="${label}"]`);
    assert.deepEqual(await hostCalls(page), []);
  } finally {
    await close();
  }
});

test('on macOS the bar is 28 px high and holds the label alone', async () => {
  const { page, close } = await openPage({ userAgent: macAgent });
  try {
    const { bar, buttons, labelText } = await measureBar(page);
    assert.equal(bar.height, 28);
    assert.deepEqual(buttons, []);
    assert.ok(Math.abs((labelText.left + labelText.right) / 2 - viewport.width / 2) <= 1.5);
  } finally {
    await close();
  }
});

test('where the pointer cannot hover, no hover colour shows', async () => {
  const { page, close } = await openPage({ hasTouch: true });
  try {
    assert.equal(await page.evaluate(() => matchMedia('(hover: hover)').matches), false);
    for (const label of ['Minimize', 'Close']) {
      await page.hover(`button[aria-label="${label}"]`);
      // Styled for the hovered pointer, and with no transition under way towards other colours.
      const style = await page.$eval(`button[aria-label="${label}"]`, (b) => {
        const s = getComputedStyle(b);
        return { color: s.color, background: s.backgroundColor, moving: b.getAnimations().length };
      });
      assert.deepEqual(style, { color: 'rgb(163, 163, 163)', background: 'rgba(0, 0, 0, 0)', moving: 0 });
    }
  } finally {
    await close();
  }
});
