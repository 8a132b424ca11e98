import { afterEach, describe, expect, test, vi } from 'vitest';
import { detectPlatform } from '../../page/detectPlatform';
import { TitleBar } from '../../page/TitleBar';
import { bridgeWithoutHost, mount, standInHost } from './mount';

const windowsAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';
const macAgent = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15';

function onPlatform(platform: string, userAgent: string) {
  vi.stubGlobal('navigator', { platform, userAgent });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('detectPlatform', () => {
  test.each([
    ['MacIntel', macAgent, 'macos'],
    ['Win32', windowsAgent, 'windows'],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', 'linux'],
    ['', 'Mozilla/5.0 (X11; FreeBSD amd64)', 'linux'],
    ['', 'Mozilla/5.0 (Windows NT 10.0) like Macintosh', 'macos'],
    ['WIN32', '', 'windows'],
    ['', '', 'unknown'],
    ['iPhone', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', 'unknown'],
  ])('%j + %j is %s', (platform, userAgent, kind) => {
    onPlatform(platform, userAgent);
    expect(detectPlatform()).toBe(kind);
  });
});

describe('TitleBar', () => {
  const buttons = (root: HTMLElement) =>
    [...root.querySelectorAll('button')].map((button) => button.getAttribute('aria-label'));

  test('draws the label and three caption buttons, and hands presses on the bar to the host', async () => {
    onPlatform('Win32', windowsAgent);
    const { root, unmount } = await mount(<TitleBar />);
    const header = root.querySelector('header')!;
    expect(header.getAttribute('data-drag-region')).toBe('true');
    expect(header.classList.contains('title-bar-macos')).toBe(false);
    expect(header.textContent).toBe('VELMORAN');
    expect(buttons(root)).toEqual(['Minimize', 'Maximize', 'Close']);
    for (const button of root.querySelectorAll('button')) {
      expect(button.type).toBe('button');
      const icon = button.querySelector('svg')!;
      expect(icon.getAttribute('viewBox')).toBe('0 0 12 12');
      expect(icon.getAttribute('aria-hidden')).toBe('true');
    }
    expect(root.querySelector('.caption-close')?.getAttribute('aria-label')).toBe('Close');
    await unmount();
  });

  test('on macOS the bar holds the label alone', async () => {
    onPlatform('MacIntel', macAgent);
    const { root, unmount } = await mount(<TitleBar />);
    expect(root.querySelector('header')!.classList.contains('title-bar-macos')).toBe(true);
    expect(buttons(root)).toEqual([]);
    await unmount();
  });

  test('each caption button sends its window command with the window label only', async () => {
    onPlatform('Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)');
    const send = standInHost(() => Promise.reject('window not found'));
    const { root, unmount } = await mount(<TitleBar />);
    for (const button of root.querySelectorAll('button')) button.click();
    expect(send.mock.calls.map(([command, args]) => [command, JSON.stringify(args)])).toEqual([
      ['window_minimize', '{"label":"main"}'],
      ['window_toggle_maximize', '{"label":"main"}'],
      ['window_close', '{"label":"main"}'],
    ]);
    // A refused command changes nothing on the page.
    await Promise.resolve();
    expect(buttons(root)).toEqual(['Minimize', 'Maximize', 'Close']);
    await unmount();
  });

  test('outside the host the buttons are drawn but send nothing', async () => {
    onPlatform('Win32', windowsAgent);
    const send = bridgeWithoutHost();
    const { root, unmount } = await mount(<TitleBar />);
    for (const button of root.querySelectorAll('button')) button.click();
    expect(buttons(root)).toEqual(['Minimize', 'Maximize', 'Close']);
    expect(send).not.toHaveBeenCalled();
    await unmount();
  });
});
