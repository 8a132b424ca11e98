import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, test, vi } from 'vitest';

afterEach(() => {
  document.body.innerHTML = '';
  vi.resetModules();
});

test('without a #root element the script stops with "Missing #root element" and draws nothing', async () => {
  await expect(import('../../page/main')).rejects.toThrow('Missing #root element');
  expect(document.body.innerHTML).toBe('');
});

test('with #root it draws the title bar and the splash into it', async () => {
  document.body.innerHTML = '<div id="root"></div>';
  await act(async () => {
    await import('../../page/main');
  });
  const root = document.getElementById('root')!;
  expect(root.querySelector('header')?.getAttribute('data-drag-region')).toBe('true');
  expect(root.querySelector('.splash-overlay')).not.toBeNull();
  await act(() => {
    render(null, root);
  });
});
