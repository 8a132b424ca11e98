// The page's side of the bridge: `isHosted`, `invokeHost` and `HostChannel`'s
// delivery rule.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { HostChannel, invokeHost, isHosted } from '../../page/host';

type Envelope = { index: number; message?: unknown; end?: true };

// A stand-in for the host's `hostBridge` that keeps the attached callbacks.
function fakeBridge() {
  const callbacks = new Map<number, (payload: Envelope) => void>();
  let nextId = 41;
  const bridge = {
    send: vi.fn((_command: string, _args: unknown, _options?: unknown) => Promise.resolve('answer')),
    attachCallback: vi.fn((fn: (payload: Envelope) => void) => {
      nextId += 1;
      callbacks.set(nextId, fn);
      return nextId;
    }),
    detachCallback: vi.fn((id: number) => {
      callbacks.delete(id);
    }),
    windowLabel: 'main',
  };
  vi.stubGlobal('hostBridge', bridge);
  vi.stubGlobal('desktopHost', true);
  const deliver = (channel: { id: number }, envelope: Envelope) => callbacks.get(channel.id)?.(envelope);
  return { bridge, callbacks, deliver };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('isHosted', () => {
  test.each([
    [undefined, false],
    [true, true],
    [false, false],
    [0, false],
    ['yes', true],
  ])('desktopHost %j gives %j', (value, hosted) => {
    if (value !== undefined) vi.stubGlobal('desktopHost', value);
    expect(isHosted()).toBe(hosted);
  });
});

describe('invokeHost', () => {
  test('hands command, arguments (an empty object by default) and options to the bridge unchanged', async () => {
    const { bridge } = fakeBridge();
    await expect(invokeHost('app_info')).resolves.toBe('answer');
    const args = { label: 'main', rid: undefined };
    const options = { headers: [] };
    await invokeHost('window_close', args, options);
    expect(bridge.send.mock.calls).toEqual([
      ['app_info', {}, undefined],
      ['window_close', args, options],
    ]);
    expect(bridge.send.mock.calls[1][1]).toBe(args);
    expect(bridge.send.mock.calls[1][2]).toBe(options);
  });

  test('rejects with the error text the host answers', async () => {
    const { bridge } = fakeBridge();
    bridge.send.mockImplementationOnce(() => Promise.reject('Command update_all not found'));
    await expect(invokeHost('update_all')).rejects.toBe('Command update_all not found');
  });

  test('outside the host it rejects instead of throwing', async () => {
    await expect(invokeHost('app_info')).rejects.toBe('not running inside the desktop host');
  });
});

describe('HostChannel', () => {
  let host: ReturnType<typeof fakeBridge>;
  beforeEach(() => {
    host = fakeBridge();
  });

  test('travels inside arguments as its reference text and takes a lasting callback', () => {
    const channel = new HostChannel();
    expect(host.bridge.attachCallback).toHaveBeenCalledWith(expect.any(Function));
    expect(JSON.stringify({ rid: 7, onEvent: channel, skipped: undefined })).toBe(
      `{"rid":7,"onEvent":"__HOST_CHANNEL__:${channel.id}"}`,
    );
  });

  test('messages 1, 2, 0 reach the handler as 0, 1, 2, all at the arrival of 0', () => {
    const seen: unknown[] = [];
    const channel = new HostChannel((message) => seen.push(message));
    host.deliver(channel, { index: 1, message: 'b' });
    host.deliver(channel, { index: 2, message: 'c' });
    expect(seen).toEqual([]);
    host.deliver(channel, { index: 0, message: 'a' });
    expect(seen).toEqual(['a', 'b', 'c']);
    expect(host.bridge.detachCallback).not.toHaveBeenCalled();
  });

  test('an end envelope before the last message releases the callback only after that message', () => {
    const seen: unknown[] = [];
    const channel = new HostChannel((message) => seen.push(message));
    host.deliver(channel, { index: 0, message: 'a' });
    host.deliver(channel, { index: 1, message: 'b' });
    host.deliver(channel, { index: 3, end: true });
    expect(host.bridge.detachCallback).not.toHaveBeenCalled();
    host.deliver(channel, { index: 2, message: 'c' });
    expect(seen).toEqual(['a', 'b', 'c']);
    expect(host.bridge.detachCallback).toHaveBeenCalledExactlyOnceWith(channel.id);
    expect(host.callbacks.has(channel.id)).toBe(false);
  });

  test('an end envelope after every message releases at once; one for an empty channel too', () => {
    const channel = new HostChannel(() => {});
    host.deliver(channel, { index: 0, message: 1 });
    host.deliver(channel, { index: 1, end: true });
    expect(host.bridge.detachCallback).toHaveBeenCalledWith(channel.id);
    const empty = new HostChannel();
    host.deliver(empty, { index: 0, end: true });
    expect(host.bridge.detachCallback).toHaveBeenCalledWith(empty.id);
  });

  test('a handler that throws still gets every later message; each error is reported on its own', () => {
    vi.useFakeTimers();
    const seen: unknown[] = [];
    const channel = new HostChannel((message) => {
      seen.push(message);
      if (message !== 'c') throw new Error(`bad ${message}`);
    });
    host.deliver(channel, { index: 1, message: 'b' });
    host.deliver(channel, { index: 2, message: 'c' });
    host.deliver(channel, { index: 0, message: 'a' });
    expect(seen).toEqual(['a', 'b', 'c']);
    // Both errors surface later, outside the delivery.
    expect(() => vi.advanceTimersToNextTimer()).toThrow('bad a');
    expect(() => vi.advanceTimersToNextTimer()).toThrow('bad b');
  });

  test('the handler may be set or replaced later; messages before that go to the no-op', () => {
    const channel = new HostChannel<number>();
    host.deliver(channel, { index: 0, message: 0 });
    const first: number[] = [];
    channel.onmessage = (n) => first.push(n);
    host.deliver(channel, { index: 1, message: 1 });
    const second: number[] = [];
    channel.onmessage = (n) => second.push(n);
    host.deliver(channel, { index: 2, message: 2 });
    expect([first, second]).toEqual([[1], [2]]);
  });

  test('a repeated index is not handed over twice', () => {
    const seen: unknown[] = [];
    const channel = new HostChannel((message) => seen.push(message));
    host.deliver(channel, { index: 0, message: 'a' });
    host.deliver(channel, { index: 0, message: 'again' });
    host.deliver(channel, { index: 1, message: 'b' });
    expect(seen).toEqual(['a', 'b']);
  });
});
