// The host's two scripts, run here in one document with a stand-in for the host's
// message handler: the page's `hostBridge`, the key attached to every call,
// callback delivery, held payloads, and the drag-region behaviour.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { h } from 'preact';
import { act } from 'preact/test-utils';
import { HostChannel, invokeHost, isHosted } from '../../page/host';
import { UpdateBadge } from '../../page/UpdateBadge';
import { mount } from './mount';

const KEY = 'Wk3!zq*Pv0@L8e^R2m#t';
const bridgeDir = resolve(import.meta.dirname, '../../src/bridge');

function script(name: string): string {
  return readFileSync(resolve(bridgeDir, name), 'utf8')
    .replaceAll('__VELMORAN_WINDOW_LABEL__', '"main"')
    .replaceAll('__VELMORAN_BRIDGE_KEY__', JSON.stringify(KEY))
    .replaceAll('__VELMORAN_HANDLER__', 'window.webkit.messageHandlers.velmoranBridge')
    .replaceAll('__VELMORAN_TEST_HOOKS__', 'true');
}

// What the host's script posts: "KEY" + kind + payload, as [key, kind, payload].
type Message = [string, string, string];
const posted: Message[] = [];
let answerWith: (message: Message) => unknown = () => '{"ok":true,"value":null}';

beforeAll(() => {
  (globalThis as any).webkit = {
    messageHandlers: {
      velmoranBridge: {
        postMessage: (text: string) => {
          const message: Message = [text.slice(0, KEY.length), text[KEY.length], text.slice(KEY.length + 1)];
          posted.push(message);
          return Promise.resolve(answerWith(message));
        },
      },
    },
  };
  // The host's world first, as the host installs them.
  new Function(script('bridge_world.js'))();
  new Function(script('page_world.js'))();
});

afterEach(() => {
  posted.length = 0;
  answerWith = () => '{"ok":true,"value":null}';
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const calls = () => posted.filter(([, kind]) => kind === 'c').map(([key, , body]) => [key, JSON.parse(body)]);
const settle = () => new Promise((done) => setTimeout(done, 0));
const deliver = (batch: string, held: [number, number][] = []) => (globalThis as any).__velmoranDeliver(batch, held);

describe('hostBridge', () => {
  test('is there with the window label, and marks the page as hosted', () => {
    expect(isHosted()).toBe(true);
    expect(hostBridge!.windowLabel).toBe('main');
    expect(Object.isFrozen(hostBridge)).toBe(true);
  });

  test('sends each call with the bridge key and its arguments as JSON', async () => {
    answerWith = () => '{"ok":true,"value":{"version":"0.1.0","debug":false}}';
    const channel = new HostChannel();
    await expect(invokeHost('app_info')).resolves.toEqual({ version: '0.1.0', debug: false });
    await invokeHost('update_download_and_install', { rid: 5, onEvent: channel, headers: undefined });
    expect(calls()).toEqual([
      [KEY, { cmd: 'app_info', args: {} }],
      [KEY, { cmd: 'update_download_and_install', args: { rid: 5, onEvent: `__HOST_CHANNEL__:${channel.id}` } }],
    ]);
  });

  test('rejects with the error text and keeps answers apart when they come back out of order', async () => {
    const pending: ((text: string) => void)[] = [];
    answerWith = () => new Promise((done) => pending.push(done));
    const first = invokeHost('one');
    const second = invokeHost('two');
    await settle();
    pending[1]('{"ok":false,"error":"Command two not found"}');
    pending[0]('{"ok":true,"value":[1,2]}');
    await expect(second).rejects.toBe('Command two not found');
    await expect(first).resolves.toEqual([1, 2]);
  });

  test.each([
    ['the host lets go of the call unanswered', () => Promise.reject(new Error('Message reply destroyed')), 'ended without an answer'],
    ['the web process loses the reply', () => undefined, 'ended without an answer'],
    ['the answer is empty', () => '', 'ended without an answer'],
    ['the answer is not JSON', () => '{"ok":tru', 'got an answer that cannot be read'],
    ['the answer is not an object', () => 'null', 'got an answer that cannot be read'],
  ])('a call settles when %s', async (_, answer, text) => {
    answerWith = answer;
    await expect(invokeHost('update_download_and_install', { rid: 1 })).rejects.toBe(
      `Command update_download_and_install ${text}`,
    );
    expect((globalThis as any).__velmoranBridgeState().pendingCalls).toBe(0);
  });

  test('arguments that cannot be written as JSON reject without reaching the host', async () => {
    await expect(invokeHost('x', { n: 1n } as any)).rejects.toMatch(/BigInt/);
    expect(posted).toEqual([]);
  });
});

describe('the update badge over the bridge', () => {
  test('an install whose reply the host drops shows UPDATE FAILED with the text, not DOWNLOADING for ever', async () => {
    const offer = { rid: 9, currentVersion: '0.1.0', version: '0.2.0', date: null, body: null, rawJson: {} };
    let dropReply: (reason: Error) => void = () => {};
    answerWith = ([, , body]) => {
      const { cmd, args } = JSON.parse(body);
      if (cmd === 'update_check') return JSON.stringify({ ok: true, value: offer });
      if (cmd !== 'update_download_and_install') return '{"ok":true,"value":null}';
      const channel = Number(args.onEvent.split(':')[1]);
      const messages = [{ event: 'Started', data: { contentLength: 100 } }, { event: 'Progress', data: { chunkLength: 50 } }];
      deliver(JSON.stringify(messages.map((message, index) => [channel, { index, message }])));
      return new Promise((_, reject) => (dropReply = reject));
    };
    const page = await mount(h(UpdateBadge, {}));
    const badge = () => page.root.querySelector<HTMLElement>('.update-badge');
    await vi.waitFor(() => expect(badge()?.textContent).toBe('UPDATE TO V0.2.0'));
    await act(() => badge()!.click());
    await vi.waitFor(() => expect(badge()?.textContent).toBe('DOWNLOADING 50%'));
    await act(() => dropReply(new Error('the reply was destroyed')));
    await vi.waitFor(() => expect(badge()?.textContent).toBe('UPDATE FAILED'));
    expect(badge()!.title).toBe('Command update_download_and_install ended without an answer');
    await page.unmount();
  });
});

describe('callbacks', () => {
  test('ids are random unsigned 32-bit numbers; a once callback is dropped after its first payload', () => {
    const seen: unknown[] = [];
    const ids = Array.from({ length: 50 }, () => hostBridge!.attachCallback(() => {}));
    expect(new Set(ids).size).toBe(50);
    for (const id of ids) expect(Number.isInteger(id) && id >= 0 && id <= 0xffffffff).toBe(true);
    expect(Math.max(...ids)).toBeGreaterThan(1_000_000);
    ids.forEach((id) => hostBridge!.detachCallback(id));

    const once = hostBridge!.attachCallback((payload) => seen.push(['once', payload]), true);
    const lasting = hostBridge!.attachCallback((payload) => seen.push(['lasting', payload]));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    deliver(JSON.stringify([[once, 1], [lasting, 2], [once, 3], [lasting, { a: 4 }]]));
    expect(seen).toEqual([['once', 1], ['lasting', 2], ['lasting', { a: 4 }]]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toContain(String(once));

    hostBridge!.detachCallback(lasting);
    deliver(JSON.stringify([[lasting, 5]]));
    expect(seen).toHaveLength(3);
    expect(warn).toHaveBeenCalledTimes(2);
  });

  test('a throwing callback does not keep the rest of the batch from its callbacks', () => {
    vi.useFakeTimers();
    const seen: number[] = [];
    const bad = hostBridge!.attachCallback(() => {
      throw new Error('callback failed');
    });
    const good = hostBridge!.attachCallback((n) => seen.push(n));
    deliver(JSON.stringify([[bad, 0], [good, 1], [good, 2]]));
    expect(seen).toEqual([1, 2]);
    expect(() => vi.runOnlyPendingTimers()).toThrow('callback failed');
    [bad, good].forEach((id) => hostBridge!.detachCallback(id));
  });

  test('a held payload is fetched with the key and then handed to its callback', async () => {
    const big = { index: 4, message: 'x'.repeat(9000) };
    answerWith = ([, kind, id]) => (kind === 'f' && id === '77' ? JSON.stringify(big) : undefined);
    const seen: unknown[] = [];
    const id = hostBridge!.attachCallback((payload) => seen.push(payload));
    deliver('', [[id, 77]]);
    await settle();
    expect(posted).toEqual([[KEY, 'f', '77']]);
    expect(seen).toEqual([big]);
    hostBridge!.detachCallback(id);
  });
});

describe('drag regions', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  // Presses `selector` inside `html`; the command sent, if any, and whether the
  // press went on to the page's own handlers.
  async function press(html: string, selector: string, { button = 0, detail = 1 } = {}) {
    document.body.innerHTML = html;
    const target = document.querySelector(selector)!;
    let reachedPage = false;
    const pageHandler = () => (reachedPage = true);
    document.addEventListener('mousedown', pageHandler);
    const event = new MouseEvent('mousedown', { button, detail, bubbles: true, composed: true, cancelable: true });
    target.dispatchEvent(event);
    document.removeEventListener('mousedown', pageHandler);
    await settle();
    const sent = calls().map(([, body]) => body.cmd);
    posted.length = 0;
    return { sent, reachedPage, prevented: event.defaultPrevented };
  }

  const bar = (inner: string, value = 'true') => `<header data-drag-region="${value}">${inner}</header>`;

  test.each([
    ['the region itself', bar('<span id="t">Velmoran</span>'), 'header', true],
    ['a child of a "true" region', bar('<span id="t">Velmoran</span>'), '#t', false],
    ['an empty value behaves as "true"', bar('', ''), 'header', true],
    ['a child that lets presses through', bar('<span data-drag-region id="t">V</span>'), '#t', true],
    ['a child of a "deep" region', bar('<div><span id="t">V</span></div>', 'deep'), '#t', true],
    ['a button inside', bar('<button id="b">x</button>', 'deep'), '#b', false],
    ['an icon inside a button', bar('<button><svg id="i"><path id="p"/></svg></button>', 'deep'), '#p', false],
    ['a link', bar('<a id="t" href="#">a</a>', 'deep'), '#t', false],
    ['an input', bar('<input id="t">', 'deep'), '#t', false],
    ['a label', bar('<label id="t">l</label>', 'deep'), '#t', false],
    ['a summary', bar('<details><summary id="t">s</summary></details>', 'deep'), '#t', false],
    ['editable text', bar('<div contenteditable id="t">e</div>', 'deep'), '#t', false],
    ['contenteditable="false"', bar('<div contenteditable="false" id="t">e</div>', 'deep'), '#t', true],
    ['tabindex 0', bar('<div tabindex="0" id="t">e</div>', 'deep'), '#t', false],
    ['tabindex -1', bar('<div tabindex="-1" id="t">e</div>', 'deep'), '#t', true],
    ['role button', bar('<div role="button" id="t">e</div>', 'deep'), '#t', false],
    ['role switch', bar('<div role="switch" id="t">e</div>', 'deep'), '#t', false],
    ['role heading', bar('<div role="heading" id="t">e</div>', 'deep'), '#t', true],
    ['a button marked as region', bar('<button data-drag-region id="t">x</button>'), '#t', true],
    ['inside a "false" element', bar('<div data-drag-region="false"><span id="t">x</span></div>', 'deep'), '#t', false],
    ['a "false" region inside a "deep" one', bar('<div data-drag-region="false" id="t">x</div>', 'deep'), '#t', false],
    ['an unknown value passes outward', bar('<div data-drag-region="maybe" id="t">x</div>', 'deep'), '#t', true],
    ['no region at all', '<main><p id="t">text</p></main>', '#t', false],
  ])('%s', async (_, html, selector, drags) => {
    const { sent, reachedPage, prevented } = await press(html, selector);
    expect(sent).toEqual(drags ? ['window_start_dragging'] : []);
    expect(reachedPage).toBe(!drags);
    expect(prevented).toBe(drags);
  });

  test.each([
    [0, 1, ['window_start_dragging']],
    [0, 2, ['window_region_toggle_maximize']],
    [0, 3, []],
    [0, 0, []],
    [1, 1, []],
    [2, 1, []],
    [2, 2, []],
  ])('button %i with click count %i sends %j', async (button, detail, sent) => {
    const result = await press(bar(''), 'header', { button, detail });
    expect(result.sent).toEqual(sent);
  });

  test('both commands go without arguments and their answers are not awaited', async () => {
    answerWith = () => new Promise(() => {});
    await press(bar(''), 'header');
    document.body.innerHTML = bar('');
    document.querySelector('header')!.dispatchEvent(new MouseEvent('mousedown', { button: 0, detail: 2, bubbles: true }));
    expect(calls()).toEqual([
      [KEY, { cmd: 'window_region_toggle_maximize', args: {} }],
    ]);
  });
});
