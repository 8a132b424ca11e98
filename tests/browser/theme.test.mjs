// The style sheet's own rules in Debian's chromium: the document, the font faces,
// and the shared classes with their animations and media conditions.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startPageBrowser } from './browser.mjs';

let env;
before(async () => {
  // Scrollbars are drawn, so that their width can be measured.
  env = await startPageBrowser({ showScrollbars: true });
});
after(async () => {
  await env?.close();
});

async function openPage(contextOptions = {}) {
  const context = await env.browser.newContext({ viewport: { width: 1440, height: 1024 }, ...contextOptions });
  const page = await context.newPage();
  const failed = [];
  page.on('requestfailed', (request) => failed.push(request.url()));
  page.on('response', (response) => response.status() >= 400 && failed.push(`${response.status()} ${response.url()}`));
  await page.goto(env.url);
  await page.waitForSelector('header');
  return { page, failed, close: () => context.close() };
}

// Adds an element with the given classes and text to the document, returns nothing.
function addProbe(page, id, className, text = 'glyphs') {
  return page.evaluate(
    ([probeId, classes, content]) => {
      const element = document.createElement('div');
      element.id = probeId;
      element.className = classes;
      element.textContent = content;
      document.body.appendChild(element);
    },
    [id, className, text],
  );
}

const style = (page, selector, properties) =>
  page.$eval(
    selector,
    (element, names) => {
      const computed = getComputedStyle(element);
      return Object.fromEntries(names.map((name) => [name, computed.getPropertyValue(name).trim()]));
    },
    properties,
  );

describe('with motion', () => {
  let session;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session?.close();
  });

  test('the document is dark, never scrolls and cannot be selected', async () => {
    const { page } = session;
    assert.deepEqual(await style(page, 'html', ['color-scheme', 'height']), { 'color-scheme': 'dark', height: '1024px' });
    assert.deepEqual(
      await style(page, 'body', ['background-color', 'color', 'overflow', 'user-select', 'margin', 'line-height', 'height']),
      {
        'background-color': 'rgb(28, 28, 28)',
        color: 'rgb(255, 255, 255)',
        overflow: 'hidden',
        'user-select': 'none',
        margin: '0px',
        'line-height': '24px',
        height: '1024px',
      },
    );
    assert.equal((await style(page, '#root', ['height'])).height, '1024px');
  });

  test('the font faces load from the page\'s own files', async () => {
    const { page, failed } = session;
    const faces = await page.evaluate(async () => {
      await Promise.all([
        document.fonts.load('400 16px "DM Sans"'),
        document.fonts.load('500 16px "DM Sans"'),
        document.fonts.load('400 16px "Outfit"'),
        document.fonts.load('400 16px "Roboto Mono"'),
      ]);
      return [...document.fonts].map((face) => `${face.family} ${face.weight} ${face.display} ${face.status}`).sort();
    });
    assert.deepEqual(
      faces.map((face) => face.replace(/"/g, '')),
      ['DM Sans 400 block loaded', 'DM Sans 500 block loaded', 'Outfit 400 block loaded', 'Roboto Mono 400 swap loaded'],
    );
    assert.deepEqual(failed, []);
    const stacks = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return ['--font-sans', '--font-mono', '--font-display'].map((name) => root.getPropertyValue(name).trim());
    });
    assert.deepEqual(stacks, [
      `'Satoshi', 'DM Sans', system-ui, sans-serif`,
      `'Roboto Mono', ui-monospace, monospace`,
      `'Clash Display', 'Outfit', system-ui, sans-serif`,
    ].map((stack) => stack.replace(/'/g, '"')));
  });

  test('logo: white glyphs through a clipped gradient; breathe dims to 74% in 0.9 s and sweeps every 4.2 s', async () => {
    const { page } = session;
    await addProbe(page, 'logo-probe', 'logo');
    assert.deepEqual(
      await style(page, '#logo-probe', ['color', 'background-clip', 'background-size', 'background-position', '--logo-dim', 'transition']),
      {
        color: 'rgba(0, 0, 0, 0)',
        'background-clip': 'text',
        'background-size': '300% 100%',
        'background-position': '100% 0px',
        '--logo-dim': '1',
        transition: '--logo-dim 0.9s',
      },
    );
    // The dim's transition, read a third of the way through on its own timeline and then at its end.
    const { duration, third, end } = await page.$eval('#logo-probe', (element) => {
      element.classList.add('breathe');
      const dim = () => Number(getComputedStyle(element).getPropertyValue('--logo-dim'));
      dim();
      const transition = element.getAnimations().find((a) => a.transitionProperty === '--logo-dim');
      if (!transition) return {};
      transition.currentTime = 300;
      const atThird = dim();
      transition.finish();
      return { duration: transition.effect.getComputedTiming().duration, third: atThird, end: dim() };
    });
    assert.equal(duration, 900);
    assert.ok(third < 1 && third > 0.74, `dimming under way: ${third}`);
    assert.equal(end, 0.74);
    assert.deepEqual(
      await style(page, '#logo-probe', ['animation-name', 'animation-duration', 'animation-delay', 'animation-timing-function', 'animation-iteration-count']),
      {
        'animation-name': 'sweep',
        'animation-duration': '4.2s',
        'animation-delay': '-0.9s',
        'animation-timing-function': 'linear',
        'animation-iteration-count': 'infinite',
      },
    );
    await page.$eval('#logo-probe', (element) => element.classList.add('head-thinking'));
    assert.deepEqual(await style(page, '#logo-probe', ['animation-duration', '--logo-dim']), {
      'animation-duration': '1.4s',
      '--logo-dim': '0.74',
    });
  });

  test('head: glyph size and line height change over 0.4 s, alongside the emblem\'s dimming', async () => {
    const { page } = session;
    await addProbe(page, 'head-probe', 'logo head');
    assert.equal((await style(page, '#head-probe', ['transition'])).transition, '--logo-dim 0.9s, font-size 0.4s, line-height 0.4s');
  });

  test('cursor: shown for the first half of every second, hidden for the second, no fade', async () => {
    const { page } = session;
    await addProbe(page, 'cursor-probe', 'cursor', '\u258D');
    const samples = await page.$eval('#cursor-probe', (element) => {
      const [animation] = element.getAnimations();
      animation.pause();
      return [0, 250, 489, 500, 501, 750, 999, 1000, 1250].map((time) => {
        animation.currentTime = time;
        return getComputedStyle(element).opacity;
      });
    });
    assert.deepEqual(samples, ['1', '1', '1', '0', '0', '0', '0', '1', '1']);
    assert.deepEqual(await style(page, '#cursor-probe', ['margin-left', 'animation-timing-function']), {
      'margin-left': '1px',
      'animation-timing-function': 'steps(1)', // step-end
    });
  });

  test('scroll-thin: a 6 px scrollbar', async () => {
    const { page } = session;
    const widths = await page.evaluate(() => {
      const make = (className) => {
        const element = document.createElement('div');
        element.className = className;
        element.style.cssText = 'width:200px;height:100px;overflow-y:auto';
        element.innerHTML = '<div style="height:400px"></div>';
        document.body.appendChild(element);
        return element.offsetWidth - element.clientWidth;
      };
      return { thin: make('scroll-thin'), plain: make('') };
    });
    assert.equal(widths.thin, 6);
    assert.notEqual(widths.plain, 6);
  });

  test('ascii-field: faint glyphs under a radial mask that clears the centre', async () => {
    const { page } = session;
    await addProbe(page, 'field-probe', 'ascii-field');
    const field = await style(page, '#field-probe', ['color', 'mask-image']);
    assert.equal(field.color, 'rgba(255, 255, 255, 0.08)');
    assert.equal(field['mask-image'], 'radial-gradient(60% 55% at 50% 45%, rgba(0, 0, 0, 0) 35%, rgb(0, 0, 0) 100%)');
  });
});

test('under reduced motion a breathing logo stays plain white and still', async () => {
  const { page, close } = await openPage({ reducedMotion: 'reduce' });
  try {
    await addProbe(page, 'still-probe', 'logo breathe head-thinking');
    // Nothing moves it: no transition or animation started with its style.
    assert.deepEqual(await page.$eval('#still-probe', (element) => {
      getComputedStyle(element).getPropertyValue('--logo-dim');
      return element.getAnimations().map((a) => a.transitionProperty ?? a.animationName);
    }), []);
    assert.deepEqual(await style(page, '#still-probe', ['--logo-dim', 'animation-name']), {
      '--logo-dim': '1',
      'animation-name': 'none',
    });
  } finally {
    await close();
  }
});
