// The chat screen in Debian's chromium: the hand-over from the splash, the header's
// version, Enter and Shift+Enter, the growing input box, the demo reply and the
// conversation following its newest message.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { hostCalls, injectHostStandIn, startPageBrowser, waitInPage } from './browser.mjs';

const placeholderReply =
  'Demo mode. The engine is not connected yet. Once it is, Velmoran answers here with positions, signals and risk, with numbers you can act on.';

let env;
before(async () => {
  env = await startPageBrowser();
});
after(async () => {
  await env?.close();
});

async function openChat(viewport, standIn = {}) {
  const context = await env.browser.newContext({ viewport });
  await injectHostStandIn(context, standIn);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(env.url);
  // The splash hands over after about 3.8 s; the overlay is gone 600 ms later at most.
  await page.waitForSelector('textarea[aria-label="Message"]', { timeout: 60_000 });
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  return { page, errors, close: () => context.close() };
}

const focused = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName);
const boxHeight = (page) => page.$eval('textarea', (box) => box.getBoundingClientRect().height);
const bubbles = (page) =>
  page.$$eval('.chat-list > li', (items) =>
    items.map((item) => ({
      role: item.classList.contains('chat-item-user') ? 'user' : 'assistant',
      text: item.querySelector('p').textContent.replace('\u258D', ''),
    })),
  );

function waitForIdleReply(page, count) {
  return waitInPage(
    page,
    ([expected, text]) => {
      const replies = [...document.querySelectorAll('.chat-reply')];
      return (
        replies.length === expected &&
        replies.every((reply) => reply.textContent === text) &&
        !document.querySelector('.cursor') &&
        document.querySelector('.chat-head-box').dataset.mode === 'idle'
      );
    },
    [count, placeholderReply],
  );
}

describe('chat screen inside the host', () => {
  let session;
  before(async () => {
    session = await openChat({ width: 1440, height: 1024 });
  });
  after(async () => {
    await session?.close();
  });

  test('the emblem and the field draw into canvases, which the style sheet shows unmasked and unanimated', async () => {
    const parts = await session.page.evaluate(() =>
      ['pre.head', '.ascii-field'].map((selector) => {
        const element = document.querySelector(selector);
        const style = getComputedStyle(element);
        return { drawn: element.dataset.drawn, canvases: element.querySelectorAll('canvas').length > 0, mask: style.maskImage, animation: style.animationName };
      }),
    );
    assert.deepEqual(parts, [
      { drawn: 'canvas', canvases: true, mask: 'none', animation: 'none' },
      { drawn: 'canvas', canvases: true, mask: 'none', animation: 'none' },
    ]);
  });

  test('the input box has the focus as soon as the screen appears', async () => {
    assert.equal(await focused(session.page), 'Message');
  });

  test('asks app_info once and shows the version', async () => {
    const { page } = session;
    await page.waitForFunction(() => document.querySelector('.chat-version').textContent === 'V0.1.0');
    const calls = (await hostCalls(page)).filter((call) => call.command === 'app_info');
    assert.deepEqual(calls, [{ command: 'app_info', args: '{}', options: null }]);
  });

  test('suggestion pills light up under a hovering pointer', async () => {
    const { page } = session;
    const pill = page.locator('.chat-suggestion').first();
    const colours = () =>
      pill.evaluate((element) => {
        const style = getComputedStyle(element);
        return { color: style.color, border: style.borderTopColor };
      });
    assert.deepEqual(await colours(), { color: 'rgb(163, 163, 163)', border: 'rgba(255, 255, 255, 0.08)' });
    await pill.hover();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.chat-suggestion')).color === 'rgb(255, 255, 255)');
    assert.deepEqual(await colours(), { color: 'rgb(255, 255, 255)', border: 'rgba(255, 255, 255, 0.2)' });
    await page.mouse.move(0, 500);
  });

  test('Shift+Enter makes a new line; the box grows with it and stops at 160 px', async () => {
    const { page } = session;
    const box = page.locator('textarea');
    await box.click();
    // One row of 15 px text at line height 1.5, as a whole scroll height.
    const oneRow = await boxHeight(page);
    assert.equal(oneRow, 23);
    await page.keyboard.type('first line');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('second line');
    assert.equal(await box.inputValue(), 'first line\nsecond line');
    assert.equal(await boxHeight(page), 45);
    for (let line = 3; line <= 12; line++) {
      await page.keyboard.press('Shift+Enter');
      await page.keyboard.type(`line ${line}`);
    }
    assert.equal(await boxHeight(page), 160);
    assert.ok((await box.evaluate((element) => element.scrollHeight)) > 160);
    assert.deepEqual(await bubbles(page), []);
    await box.fill('');
    assert.equal(await boxHeight(page), oneRow);
  });

  test('Enter sends the trimmed question, empties the box and streams the whole reply', async () => {
    const { page, errors } = session;
    const box = page.locator('textarea');
    await box.click();
    await page.keyboard.type('   Show my open positions   ');
    await page.keyboard.press('Enter');
    assert.deepEqual(await bubbles(page), [{ role: 'user', text: 'Show my open positions' }]);
    assert.equal(await box.inputValue(), '');
    assert.equal(await boxHeight(page), 23);
    // The bubble sits at the right end of the conversation column.
    const [bubble, list] = await page.$$eval('.chat-bubble, .chat-list', (elements) =>
      elements.map((element) => element.getBoundingClientRect().right),
    );
    assert.equal(bubble, list);
    // Enter while the assistant is busy inserts nothing and sends nothing.
    await page.keyboard.type('too early');
    await page.keyboard.press('Enter');
    assert.equal(await box.inputValue(), 'too early');
    assert.equal(await page.$eval('button[aria-label="Send"]', (button) => button.disabled), true);
    await waitForIdleReply(page, 1);
    assert.deepEqual(await bubbles(page), [
      { role: 'user', text: 'Show my open positions' },
      { role: 'assistant', text: placeholderReply },
    ]);
    assert.equal(await page.$eval('button[aria-label="Send"]', (button) => button.disabled), false);
    assert.deepEqual(errors, []);
  });
});

test('outside the host: WEB PREVIEW, nothing sent, and the conversation keeps its newest message in view', async () => {
  const { page, errors, close } = await openChat({ width: 1024, height: 720 }, { hosted: false });
  try {
    assert.equal(await page.$eval('.chat-version', (label) => label.textContent), 'WEB PREVIEW');
    const box = page.locator('textarea');
    for (let question = 1; question <= 2; question++) {
      // Scrolled up by the user: the next message still brings the bottom into view.
      await page.$eval('.chat-conversation', (element) => element.scrollTo(0, 0));
      await box.fill(`Question ${question}: ${'how are the positions doing today? '.repeat(14)}`);
      await page.click('button[aria-label="Send"]');
      assert.equal(await focused(page), 'Message', 'the send button hands the focus back to the box');
      await waitForIdleReply(page, question);
    }
    const area = await page.$eval('.chat-conversation', (element) => ({
      scrollTop: element.scrollTop,
      scrollHeight: element.scrollHeight,
      clientHeight: element.clientHeight,
    }));
    assert.ok(area.scrollHeight > area.clientHeight, 'the conversation overflows its area');
    assert.ok(area.scrollHeight - area.clientHeight - area.scrollTop <= 1, `scrolled to the bottom: ${JSON.stringify(area)}`);
    assert.deepEqual(await hostCalls(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('in the smallest window a suggestion glides into the conversation layout, which gives the conversation most of the height', async () => {
  const { page, errors, close } = await openChat({ width: 1024, height: 720 });
  try {
    // Where the head and the input row stand before the click, in the first frame
    // drawn after it, and once the change has run its course.
    const places = await page.evaluate(async () => {
      const where = () => ({
        head: document.querySelector('pre.head').getBoundingClientRect().top,
        inputRow: document.querySelector('.chat-input-row').getBoundingClientRect().top,
      });
      const before = where();
      document.querySelector('.chat-suggestion').click();
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const first = where();
      // The change has run its course once every animation that ends has ended.
      const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
      await Promise.all(ending.map((a) => a.finished.catch(() => {})));
      await new Promise((resolve) => requestAnimationFrame(resolve));
      return { before, first, after: where() };
    });
    for (const part of ['head', 'inputRow']) {
      const jump = Math.abs(places.first[part] - places.before[part]);
      assert.ok(jump <= 2, `${part} jumped ${jump.toFixed(1)} px: ${JSON.stringify(places)}`);
    }
    assert.ok(places.before.head - places.after.head > 10, `the head glides up: ${JSON.stringify(places)}`);
    assert.ok(places.after.inputRow - places.before.inputRow > 20, `the input row glides down: ${JSON.stringify(places)}`);
    assert.equal(await focused(page), 'Message', 'the suggestion hands the focus back to the box');
    assert.deepEqual(
      await page.evaluate(() => [
        getComputedStyle(document.querySelector('.chat-head-box')).transition,
        getComputedStyle(document.querySelector('pre.head')).transitionDuration,
      ]),
      ['padding 0.5s cubic-bezier(0.4, 0, 0.2, 1)', '0.9s, 0.4s, 0.4s'],
    );
    const share = await page.evaluate(
      () =>
        document.querySelector('.chat-conversation').getBoundingClientRect().height /
        document.querySelector('.screen-panel').getBoundingClientRect().height,
    );
    assert.ok(share > 0.5, `the conversation has ${(share * 100).toFixed(0)}% of the panel's height`);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("the input box's height follows a change of its width as well as of its text", async () => {
  const { page, errors, close } = await openChat({ width: 1440, height: 1024 });
  try {
    // One line in the widest column (760 px), two once the window is narrower.
    await page.locator('textarea').fill("Which of my positions carry the most risk into today's close?");
    assert.equal(await boxHeight(page), 23);
    const fits = (height) => waitInPage(page, (h) => Math.round(document.querySelector('textarea').getBoundingClientRect().height) === h, height);
    for (const [viewport, height] of [
      [{ width: 600, height: 1024 }, 45],
      [{ width: 1440, height: 1024 }, 23],
    ]) {
      await page.setViewportSize(viewport);
      await fits(height);
      // The whole text shows, with nothing left to scroll inside the box.
      assert.equal(await page.$eval('textarea', (box) => box.scrollHeight - box.clientHeight), 0);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
