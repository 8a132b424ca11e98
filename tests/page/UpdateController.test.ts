// The update controller's arithmetic, and the handle on an offered update.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { downloadProgress, failureText, progressPercent, UpdateController } from '../../page/UpdateController';
import { CheckFailure, checkForUpdate, isTransient } from '../../page/updates';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('progress', () => {
  test.each([
    [0, 1000, 0],
    [250, 1000, 0.25],
    [1000, 1000, 1],
    [1500, 1000, 1],
    [4096, 0, 0],
  ])('%i of %i bytes is a share of %d', (received, total, share) => {
    expect(downloadProgress(received, total)).toBe(share);
  });

  test.each([
    [0, 0],
    [0.004, 0],
    [0.005, 1],
    [57 / 200, 29],
    [0.42, 42],
    [0.994, 99],
    [0.995, 100],
    [1, 100],
  ])('a share of %d shows %i %%, halves upwards', (share, percent) => {
    expect(progressPercent(share)).toBe(percent);
  });

  test.each([
    ['The signature verification failed', 'The signature verification failed'],
    [new Error('boom'), 'boom'],
    [42, '42'],
  ])('the failure %s reads %s', (failure, text) => {
    expect(failureText(failure)).toBe(text);
  });
});

describe('checkForUpdate and the update handle', () => {
  function host(answer: unknown) {
    const send = vi.fn((_command: string, _args: unknown, _options?: unknown) => Promise.resolve(answer));
    vi.stubGlobal('desktopHost', true);
    vi.stubGlobal('hostBridge', { send, attachCallback: () => 17, detachCallback() {}, windowLabel: 'main' });
    return send;
  }

  test('an offer becomes a handle with every field the host reported', async () => {
    const rawJson = { version: 'v0.2.0', platforms: {} };
    const send = host({
      rid: 123456789,
      currentVersion: '0.1.0',
      version: '0.2.0',
      date: '2025-01-02T03:04:05Z',
      body: 'Fixes',
      rawJson,
    });
    const handle = await checkForUpdate();
    expect(send).toHaveBeenCalledWith('update_check', {}, undefined);
    expect({ ...handle }).toEqual({
      rid: 123456789,
      available: true,
      currentVersion: '0.1.0',
      version: '0.2.0',
      date: '2025-01-02T03:04:05Z',
      body: 'Fixes',
      rawJson,
    });
  });

  test('no offer yields nothing; a refusal is passed on', async () => {
    host(null);
    expect(await checkForUpdate()).toBeNull();
    vi.stubGlobal('hostBridge', { send: () => Promise.reject('Command update_check not allowed by ACL') });
    await expect(checkForUpdate()).rejects.toBe('Command update_check not allowed by ACL');
  });

  test.each([
    ['a text', 'Command update_check not allowed by ACL', null],
    ['a failure that may pass', { message: 'Connection refused', transient: true }, ['Connection refused', true, undefined]],
    ['one with the server\'s wait', { message: '503', transient: true, retryAfterMs: 120000 }, ['503', true, 120000]],
    ['a message alone', { message: 'odd', retryAfterMs: '5' }, ['odd', false, undefined]],
    ['an object without a message', { code: 7 }, null],
  ])('a refusal carrying %s keeps its text and says whether it may pass', async (_, refusal, failure) => {
    vi.stubGlobal('hostBridge', { send: () => Promise.reject(refusal) });
    const caught = await checkForUpdate().then(
      () => null,
      (error: unknown) => error,
    );
    if (failure === null) {
      expect(caught).toBe(refusal);
      expect(isTransient(caught)).toBe(false);
      return;
    }
    expect(caught).toBeInstanceOf(CheckFailure);
    const { message, transient, retryAfterMs } = caught as CheckFailure;
    expect([message, transient, retryAfterMs]).toEqual(failure);
    expect(failureText(caught)).toBe(failure[0]);
  });

  test('release sends resource_close with the handle\'s id; install fails with the host\'s text', async () => {
    const send = host({ rid: 5, currentVersion: '0.1.0', version: '0.2.0', date: null, body: null, rawJson: {} });
    const handle = (await checkForUpdate())!;
    await handle.release();
    expect(send).toHaveBeenLastCalledWith('resource_close', { rid: 5 }, undefined);

    send.mockImplementation(() => Promise.reject('The resource id 5 is invalid.'));
    await expect(handle.downloadAndInstall(() => {})).rejects.toBe('The resource id 5 is invalid.');
    const [command, args] = send.mock.calls.at(-1)!;
    expect(command).toBe('update_download_and_install');
    expect(JSON.stringify(args)).toBe('{"onEvent":"__HOST_CHANNEL__:17","rid":5}');
  });
});

describe('UpdateController after it has ended', () => {
  test('drops (and lets go of) an offer that arrives after stop, but still writes a failure', async () => {
    const answers: Array<(value: unknown) => void> = [];
    const refusals: Array<(reason: unknown) => void> = [];
    const sent: Array<[string, unknown]> = [];
    vi.stubGlobal('desktopHost', true);
    vi.stubGlobal('hostBridge', {
      send: (command: string, args: unknown) =>
        new Promise((resolve, reject) => {
          // The network watch stays open for as long as the page.
          if (command === 'update_watch_network') return;
          sent.push([command, args]);
          answers.push(resolve);
          refusals.push(reject);
        }),
      attachCallback: () => 1,
      detachCallback() {},
      windowLabel: 'main',
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.useFakeTimers();
    try {
      const changes = vi.fn();
      const controller = new UpdateController(changes, () => 0.5);
      controller.start();
      vi.advanceTimersByTime(21600000);
      expect(answers).toHaveLength(2);
      controller.stop();
      answers[0]({ rid: 1, currentVersion: '0.1.0', version: '0.2.0', date: null, body: null, rawJson: {} });
      refusals[1]('offline');
      await vi.runAllTimersAsync();
      expect(controller.state).toEqual({ status: 'idle' });
      expect(changes).not.toHaveBeenCalled();
      expect(warn).toHaveBeenCalledWith('Update check failed: offline');
      // No check after the end; the dropped offer is let go of.
      expect(sent).toEqual([['update_check', {}], ['update_check', {}], ['resource_close', { rid: 1 }]]);
    } finally {
      vi.useRealTimers();
    }
  });
});
