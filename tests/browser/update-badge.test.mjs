// The update pill in Debian's chromium: its place in the header, its look, the
// hover colours of its button form, the install under way in the same pill as the
// download, the failure's tooltip, and nothing at all in a plain browser.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { defaultAnswers, hostCalls, injectHostStandIn, startPageBrowser, waitInPage } from './browser.mjs';

const offer = {
  rid: 2882400001,
  currentVersion: '0.1.0',
  version: '1.2.3',
  date: '2025-01-02T03:04:05Z',
  body: null,
  rawJson: { version: 'v1.2.3' },
};

let env;
before(async () => {
  env = await startPageBrowser();
});
after(async () => {
  await env?.close();
});

async function openChat(standIn) {
  const context = await env.browser.newContext({ viewport: { width: 1440, height: 1024 } });
  await injectHostStandIn(context, standIn);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(env.url);
  await page.waitForSelector('textarea[aria-label="Message"]', { timeout: 60_000 });
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  return { page, errors, close: () => context.close() };
}

describe('the offer inside the host', () => {
  let session;
  before(async () => {
    session = await openChat({ answers: { ...defaultAnswers, update_check: offer } });
    await session.page.waitForSelector('button.update-badge', { timeout: 30_000 });
  });
  after(async () => {
    await session?.close();
  });

  test('sits 12 px after the version label, centred with it, as a pill with a dot', async () => {
    const { page } = session;
    await page.waitForFunction(() => document.querySelector('.chat-version').textContent === 'V0.1.0');
    const layout = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const label = box(document.querySelector('.chat-version'));
      const badge = document.querySelector('.update-badge');
      const pill = box(badge);
      const dot = badge.querySelector('.update-badge-dot');
      const style = getComputedStyle(badge);
      const dotStyle = getComputedStyle(dot);
      return {
        text: badge.textContent,
        type: badge.getAttribute('type'),
        gapAfterLabel: Math.round(pill.left - label.right),
        centreOffset: Math.abs(pill.top + pill.height / 2 - (label.top + label.height / 2)),
        // The header keeps the height it has without the pill: its 20 px of padding
        // and the label's line; and the pill takes a click down to its lower edge.
        header: (({ top, bottom }) => ({ top: label.top - top, bottom: bottom - label.bottom }))(
          box(document.querySelector('.chat-header')),
        ),
        lowerEdgeClicks: badge.contains(document.elementFromPoint(pill.left + pill.width / 2, pill.bottom - 1)),
        style: {
          display: style.display,
          direction: style.flexDirection,
          align: style.alignItems,
          gap: style.columnGap,
          border: `${style.borderTopWidth} ${style.borderTopStyle} ${style.borderTopColor}`,
          radius: style.borderTopLeftRadius,
          padding: style.padding,
          font: style.fontFamily.split(',')[0],
          size: style.fontSize,
          color: style.color,
          spacing: style.letterSpacing,
          background: style.backgroundColor,
          transition: `${style.transitionDuration} ${style.transitionTimingFunction}`,
        },
        roundEnds: pill.height / 2 <= parseFloat(style.borderTopLeftRadius),
        dot: {
          width: dot.getBoundingClientRect().width,
          height: dot.getBoundingClientRect().height,
          background: dotStyle.backgroundColor,
          radius: dotStyle.borderTopLeftRadius,
          hidden: dot.getAttribute('aria-hidden'),
          gapToText: (() => {
            const range = document.createRange();
            range.selectNodeContents(badge.lastChild);
            return Math.round(range.getBoundingClientRect().left - dot.getBoundingClientRect().right);
          })(),
        },
      };
    });
    assert.equal(layout.text, 'UPDATE TO V1.2.3');
    assert.equal(layout.type, 'button');
    assert.equal(layout.gapAfterLabel, 12);
    assert.ok(layout.centreOffset <= 1, `off centre by ${layout.centreOffset}px`);
    assert.deepEqual(layout.header, { top: 20, bottom: 0 });
    assert.ok(layout.lowerEdgeClicks);
    assert.deepEqual(layout.style, {
      display: 'flex',
      direction: 'row',
      align: 'center',
      gap: '8px',
      border: '1px solid rgba(255, 255, 255, 0.08)',
      radius: '9999px',
      padding: '4px 10px',
      font: '"Roboto Mono"',
      size: '10px',
      color: 'rgb(163, 163, 163)',
      spacing: '1.2px',
      background: 'rgb(23, 23, 23)',
      transition: '0.15s cubic-bezier(0.4, 0, 0.2, 1)',
    });
    assert.ok(layout.roundEnds);
    assert.deepEqual(layout.dot, {
      width: 6,
      height: 6,
      background: 'rgb(255, 255, 255)',
      radius: '9999px',
      hidden: 'true',
      gapToText: 8,
    });
  });

  test('lights up under a hovering pointer and settles back when it leaves', async () => {
    const { page } = session;
    const colours = () =>
      page.$eval('.update-badge', (element) => {
        const style = getComputedStyle(element);
        return { color: style.color, border: style.borderTopColor };
      });
    await page.mouse.move(0, 600);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.update-badge')).color === 'rgb(163, 163, 163)');
    await page.hover('.update-badge');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.update-badge')).color === 'rgb(255, 255, 255)');
    assert.deepEqual(await colours(), { color: 'rgb(255, 255, 255)', border: 'rgba(255, 255, 255, 0.2)' });
    await page.mouse.move(0, 600);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.update-badge')).color === 'rgb(163, 163, 163)');
    assert.deepEqual(await colours(), { color: 'rgb(163, 163, 163)', border: 'rgba(255, 255, 255, 0.08)' });
    assert.deepEqual(session.errors, []);
  });
});

test('a refused install shows UPDATE FAILED in the base pill, with the host\'s text as tooltip', async () => {
  const session = await openChat({
    answers: {
      ...defaultAnswers,
      update_check: offer,
      update_download_and_install: { error: 'The signature verification failed' },
    },
  });
  try {
    const { page } = session;
    await page.click('button.update-badge', { timeout: 30_000 });
    const failed = await waitInPage(page, () => {
      const badge = document.querySelector('.update-badge');
      if (badge?.textContent !== 'UPDATE FAILED') return null;
      const style = getComputedStyle(badge);
      return { tag: badge.tagName, title: badge.title, border: style.borderTopColor, padding: style.padding, size: style.fontSize };
    });
    assert.deepEqual(failed, {
      tag: 'SPAN',
      title: 'The signature verification failed',
      border: 'rgba(255, 255, 255, 0.08)',
      padding: '4px 10px',
      size: '10px',
    });
    const install = (await hostCalls(page)).find((call) => call.command === 'update_download_and_install');
    assert.match(install.args, /^\{"onEvent":"[^"]+","rid":2882400001\}$/);
  } finally {
    await session.close();
  }
});

test('INSTALLING follows the download in the same pill: size, face and colours as DOWNLOADING', async () => {
  const session = await openChat({
    answers: { ...defaultAnswers, update_check: offer, update_download_and_install: { pending: true } },
  });
  try {
    const { page } = session;
    await page.click('button.update-badge', { timeout: 30_000 });
    // The install call's progress channel: the one callback the page has attached.
    const send = (index, message) =>
      page.evaluate(([i, m]) => [...globalThis.__hostCallbacks.values()].at(-1)({ index: i, message: m }), [index, message]);
    const look = (text) =>
      waitInPage(page, (expected) => {
        const badge = document.querySelector('.update-badge');
        if (badge?.textContent !== expected) return null;
        const pill = badge.getBoundingClientRect();
        const label = document.querySelector('.chat-version').getBoundingClientRect();
        const header = document.querySelector('.chat-header').getBoundingClientRect();
        const style = getComputedStyle(badge);
        return {
          tag: badge.tagName,
          live: badge.getAttribute('aria-live'),
          height: pill.height,
          left: pill.left,
          centreOffset: Math.round(Math.abs(pill.top + pill.height / 2 - (label.top + label.height / 2))),
          headerHeight: header.height,
          style: ['borderTopColor', 'borderTopLeftRadius', 'padding', 'fontFamily', 'fontSize', 'color', 'letterSpacing',
            'backgroundColor', 'whiteSpace', 'cursor'].map((key) => style[key]).join(' | '),
          width: pill.width,
        };
      }, text);
    await send(0, { event: 'Started', data: { contentLength: 10 } });
    await send(1, { event: 'Progress', data: { chunkLength: 10 } });
    const downloading = await look('DOWNLOADING 100%');
    await send(2, { event: 'Finished' });
    const installing = await look('INSTALLING');
    // Narrower by its shorter text alone; everything else as the download's pill.
    assert.ok(installing.width < downloading.width, `${installing.width} vs ${downloading.width}`);
    delete installing.width;
    delete downloading.width;
    assert.deepEqual(installing, downloading);
    assert.deepEqual({ tag: installing.tag, live: installing.live, centreOffset: installing.centreOffset },
      { tag: 'SPAN', live: 'polite', centreOffset: 0 });
    // No click acts on it.
    // A click on Minimize after it reaches the host: the badge's click, had it sent
    // anything, would have come first.
    const before = (await hostCalls(page)).length;
    await page.click('.update-badge');
    await page.click('button[aria-label="Minimize"]');
    const after = await waitInPage(page, (from) => (globalThis.__hostCalls ?? []).length > from && globalThis.__hostCalls.slice(from), before);
    assert.deepEqual(after.map((call) => call.command), ['window_minimize']);
    assert.equal(await page.$eval('.update-badge', (badge) => badge.textContent), 'INSTALLING');
    assert.deepEqual(session.errors, []);
  } finally {
    await session.close();
  }
});

test('in a plain browser the header has no badge and nothing is sent', async () => {
  const session = await openChat({ hosted: false, answers: { ...defaultAnswers, update_check: offer } });
  try {
    const { page } = session;
    // The badge's first check would go out as the chat screen mounts: after a frame and a task.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    assert.equal(await page.$('.update-badge'), null);
    assert.equal(await page.$eval('.chat-header-start', (element) => element.children.length), 1);
    assert.deepEqual(await hostCalls(page), []);
  } finally {
    await session.close();
  }
});
