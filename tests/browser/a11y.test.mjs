// The page for screen-reader and keyboard users, in Debian's chromium: axe-core's
// WCAG 2.2 A and AA rules on the splash, the welcome layout and a conversation; the
// conversation as a live log that is busy while a reply streams; and every control
// reached with the keyboard alone, showing a focus ring.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openHostedPage, pageDir, startPageBrowser, waitInPage } from './browser.mjs';

const axeSource = readFileSync(createRequire(join(pageDir, 'package.json')).resolve('axe-core/axe.min.js'), 'utf8');

// The only finding allowed: a colour the design fixes, as [rule, element]. The title
// label's translucent grey is below 4.5:1 on the title bar.
const designedColours = [['color-contrast', '.title-label']];

let env;
before(async () => {
  env = await startPageBrowser();
});
after(async () => {
  await env?.close();
});

const open = () => openHostedPage(env, { viewport: { width: 1440, height: 1024 } });

// axe's WCAG 2.2 A and AA findings on the page as it stands, as [rule, element].
async function findings(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate(() =>
    window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'] },
      resultTypes: ['violations'],
    }),
  );
  return result.violations.flatMap((v) => v.nodes.map((node) => [v.id, node.target.join(' ')]));
}

function assertOnlyDesignedColours(found, where) {
  const allowed = new Set(designedColours.map((pair) => pair.join(' ')));
  assert.deepEqual(found.filter((pair) => !allowed.has(pair.join(' '))), [], `${where}: ${JSON.stringify(found)}`);
}

describe('for screen readers', () => {
  test('the splash, the welcome layout and a conversation pass WCAG 2.2 A and AA but for the designed colours', async () => {
    const { page, errors, close } = await open();
    try {
      assertOnlyDesignedColours(await findings(page), 'splash');

      await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
      const welcome = await findings(page);
      assertOnlyDesignedColours(welcome, 'welcome');
      // axe does see the page: the designed colour is found.
      assert.deepEqual(welcome, designedColours);

      await page.fill('textarea', 'Show my open positions');
      await page.keyboard.press('Enter');
      await waitInPage(page, () => document.querySelector('.chat-head-box').dataset.mode === 'idle' && !document.querySelector('.cursor'));
      assertOnlyDesignedColours(await findings(page), 'conversation');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('replies go into a live log that is busy while a reply streams and whole when it is read', async () => {
    const { page, errors, close } = await open();
    try {
      await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
      // No log in the welcome layout: nothing there to announce.
      assert.equal(await page.$('[role="log"]'), null);
      await page.click('.chat-suggestion');
      const log = () =>
        page.$eval('[role="log"]', (area) => ({
          live: area.getAttribute('aria-live'),
          busy: area.getAttribute('aria-busy'),
          name: area.getAttribute('aria-label'),
          replies: [...area.querySelectorAll('.chat-reply')].map((reply) => reply.textContent),
        }));
      assert.deepEqual(await log(), { live: 'polite', busy: 'false', name: 'Conversation', replies: [] });
      // While the reply streams, the log is busy; the cursor glyph is never read.
      await page.waitForSelector('.cursor');
      const streaming = await log();
      assert.equal(streaming.busy, 'true');
      assert.equal(await page.$eval('.cursor', (cursor) => cursor.getAttribute('aria-hidden')), 'true');
      await page.waitForSelector('.cursor', { state: 'detached', timeout: 10_000 });
      const done = await log();
      assert.equal(done.busy, 'false');
      assert.equal(done.replies.length, 1);
      assert.match(done.replies[0], /^Demo mode\. .* act on\.$/);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

describe('with the keyboard alone', () => {
  test('every control is reached in order and shows a focus ring, and works', async () => {
    const { page, errors, close } = await open();
    try {
      await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
      // The input box has the focus; backwards from it, every control of the screen.
      const reached = [];
      for (let i = 0; i < 6; i++) {
        await page.keyboard.press('Shift+Tab');
        reached.push(
          await page.evaluate(() => {
            const element = document.activeElement;
            const style = getComputedStyle(element);
            return {
              name: element.getAttribute('aria-label') ?? element.textContent,
              ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1,
            };
          }),
        );
      }
      assert.deepEqual(reached, [
        { name: 'Risk on the book today', ring: true },
        { name: 'Show my open positions', ring: true },
        { name: 'What is the engine watching right now?', ring: true },
        { name: 'Close', ring: true },
        { name: 'Maximize', ring: true },
        { name: 'Minimize', ring: true },
      ]);

      // A suggestion is sent with Enter; the focus goes back to the input box.
      for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Show my open positions');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.chat-item-user');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Message');

      // The conversation takes the focus, with its ring, so that it scrolls by keys.
      await page.keyboard.press('Shift+Tab');
      const conversation = await page.evaluate(() => {
        const element = document.activeElement;
        return { role: element.getAttribute('role'), ring: getComputedStyle(element).outlineStyle !== 'none' };
      });
      assert.deepEqual(conversation, { role: 'log', ring: true });
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});
