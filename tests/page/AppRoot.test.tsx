import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AppRoot } from '../../page/AppRoot';
import { advance, type Mounted, mount } from './mount';

let page: Mounted;

const overlay = () => page.root.querySelector<HTMLElement>('.splash-overlay');
const chat = () => page.root.querySelector<HTMLElement>('.chat-panel');

// Runs the splash's own timers, one at a time, until it hands over: the fade then
// began at the current fake time.
async function runSplashToItsEnd() {
  for (let step = 0; step < 20000 && !chat(); step++) {
    await act(() => {
      vi.advanceTimersToNextTimer();
    });
  }
  expect(chat()).not.toBeNull();
}

async function endTransition(target: Element, propertyName = 'opacity') {
  await act(() => {
    const event = new Event('transitionend', { bubbles: true });
    Object.defineProperty(event, 'propertyName', { value: propertyName });
    target.dispatchEvent(event);
  });
}

beforeEach(async () => {
  vi.useFakeTimers();
  page = await mount(<AppRoot />);
});

afterEach(async () => {
  await page.unmount();
  vi.useRealTimers();
});

describe('AppRoot', () => {
  test('draws the title bar above the splash, and no chat screen while the splash runs', async () => {
    const children = [...page.root.querySelector('.app-root')!.children];
    expect(children.map((child) => child.tagName)).toEqual(['HEADER', 'DIV']);
    expect(overlay()).not.toBeNull();
    expect(overlay()!.classList.contains('splash-overlay-leaving')).toBe(false);
    expect(chat()).toBeNull();
  });

  test('transition ends during the splash change nothing', async () => {
    await advance(1000);
    await endTransition(overlay()!.firstElementChild ?? overlay()!);
    await endTransition(overlay()!);
    expect(chat()).toBeNull();
    expect(overlay()!.classList.contains('splash-overlay-leaving')).toBe(false);
  });

  test('the splash hands over to the chat screen, which mounts under the fading overlay', async () => {
    await runSplashToItsEnd();
    expect(overlay()!.classList.contains('splash-overlay-leaving')).toBe(true);
    const appContent = page.root.querySelector('.app-content')!;
    // The chat screen comes first, the overlay over it.
    expect(appContent.firstElementChild!.contains(chat())).toBe(true);
    expect(appContent.lastElementChild).toBe(overlay());
  });

  test('only the end of the overlay\'s own fade brings "ready" at once; the chat screen stays mounted', async () => {
    await runSplashToItsEnd();
    const input = page.root.querySelector('textarea');
    // The load bar's fill ends its run just as the fade begins: that must not cut it.
    await endTransition(overlay()!.querySelector('.load-bar-fill')!, 'transform');
    await endTransition(overlay()!.querySelector('.splash-logo')!);
    await endTransition(overlay()!, 'transform');
    expect(overlay()).not.toBeNull();
    await endTransition(overlay()!);
    expect(overlay()).toBeNull();
    expect(page.root.querySelector('textarea')).toBe(input);
  });

  test('without a transition end, "ready" comes 600 ms after the fade began', async () => {
    await runSplashToItsEnd();
    const input = page.root.querySelector('textarea');
    await advance(599);
    expect(overlay()).not.toBeNull();
    await advance(1);
    expect(overlay()).toBeNull();
    expect(page.root.querySelector('textarea')).toBe(input);
    // The splash and the fallback timer are gone with it; the idle chat screen
    // outside the host runs only the one beat of its head's and its field's ticks.
    expect(vi.getTimerCount()).toBe(1);
  });

  test('unmounting during the fade cancels the fallback timer', async () => {
    await runSplashToItsEnd();
    await page.unmount();
    expect(vi.getTimerCount()).toBe(0);
    page = await mount(<div />);
  });
});
