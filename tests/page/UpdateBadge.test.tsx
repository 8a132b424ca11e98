// The update pill and its controller against a stand-in host: the checks and their
// timers, the tries after failures that may pass, the network's return, the offer, the download's percentage, the restart, the failures, and what
// happens when answers come late or out of turn.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CHANNEL_MARKER } from '../../page/host';
import { UpdateBadge } from '../../page/UpdateBadge';
import { advance, bridgeWithoutHost, type Mounted, mount } from './mount';

const SIX_HOURS = 21600000;

interface Pending {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

// A host whose every answer the test gives by hand, and whose channels the test
// feeds with envelopes.
function handHost() {
  const calls: Pending[] = [];
  const callbacks = new Map<number, (payload: unknown) => void>();
  let nextId = 7000;
  const send = vi.fn((command: string, args: Record<string, unknown> = {}) => {
    return new Promise((resolve, reject) => {
      // Recorded as the JSON the real bridge would carry.
      calls.push({ command, args: JSON.parse(JSON.stringify(args)), resolve, reject });
    });
  });
  vi.stubGlobal('desktopHost', true);
  vi.stubGlobal('hostBridge', {
    send,
    attachCallback(callback: (payload: unknown) => void) {
      nextId += 1;
      callbacks.set(nextId, callback);
      return nextId;
    },
    detachCallback(id: number) {
      callbacks.delete(id);
    },
    windowLabel: 'main',
  });
  const of = (command: string) => calls.filter((call) => call.command === command);
  return {
    send,
    calls,
    of,
    callbacks,
    last(command: string) {
      const list = of(command);
      if (list.length === 0) throw new Error(`no ${command} was sent`);
      return list[list.length - 1];
    },
    async answer(call: Pending, value: unknown) {
      await act(async () => {
        call.resolve(value);
      });
    },
    async refuse(call: Pending, reason: unknown) {
      await act(async () => {
        call.reject(reason);
      });
    },
    // Sends progress messages on the channel of an install call, numbered from `from`.
    async emit(call: Pending, messages: unknown[], from = 0) {
      const id = Number(String(call.args.onEvent).slice(CHANNEL_MARKER.length));
      const callback = callbacks.get(id);
      if (!callback) throw new Error(`channel ${id} is not attached`);
      await act(() => {
        messages.forEach((message, i) => callback({ index: from + i, message }));
      });
    },
  };
}

const offer = (version: string, rid = 3735928559) => ({
  rid,
  currentVersion: '0.1.0',
  version,
  date: '2025-01-02T03:04:05Z',
  body: 'notes',
  rawJson: { version },
});
const started = (contentLength?: number | null) =>
  contentLength === undefined ? { event: 'Started', data: {} } : { event: 'Started', data: { contentLength } };
const chunk = (chunkLength: number) => ({ event: 'Progress', data: { chunkLength } });
const finished = { event: 'Finished' };
// A failed check as the host answers one that may pass.
const passing = (retryAfterMs?: number) => ({ message: 'Could not resolve host: updates.test', transient: true, retryAfterMs });

let page: Mounted | undefined;
const badge = () => page!.root.querySelector<HTMLElement>('.update-badge');
const badgeText = () => badge()?.textContent ?? null;

async function click(element: HTMLElement) {
  await act(() => {
    element.click();
  });
}

async function mountBadge() {
  page = await mount(<UpdateBadge />);
}

// Mounts, answers the first check with `version`, and clicks the offer.
async function startInstall(host: ReturnType<typeof handHost>, version = '0.2.0') {
  await mountBadge();
  await host.answer(host.last('update_check'), offer(version));
  await click(badge()!);
  return host.last('update_download_and_install');
}

beforeEach(() => {
  vi.useFakeTimers();
  // The middle draw: every pause at its nominal length.
  vi.spyOn(Math, 'random').mockReturnValue(0.5);
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('outside the host', () => {
  test.each([
    ['no host globals at all', () => null],
    ['a bridge without desktopHost', bridgeWithoutHost],
  ])('%s: nothing is drawn and nothing is sent, now or 6 hours later', async (_, setUp) => {
    const send = setUp();
    await mountBadge();
    await advance(SIX_HOURS * 2 + 1);
    expect(page!.root.innerHTML).toBe('');
    if (send) expect(send).not.toHaveBeenCalled();
  });
});

describe('checks', () => {
  test('the first check goes out at mount without arguments, the next 6 hours later, whatever the answers', async () => {
    const host = handHost();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    expect(host.send.mock.calls.filter(([command]) => command === 'update_check')).toEqual([['update_check', {}, undefined]]);

    await host.refuse(host.last('update_check'), 'Could not fetch a valid release JSON from the remote');
    await advance(SIX_HOURS - 1);
    expect(host.of('update_check')).toHaveLength(1);
    await advance(1);
    expect(host.of('update_check')).toHaveLength(2);

    // A check still unanswered does not hold back the next one.
    await advance(SIX_HOURS);
    expect(host.of('update_check')).toHaveLength(3);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  test('no update keeps the badge empty; version 1.2.3 shows the button UPDATE TO V1.2.3 with its dot', async () => {
    const host = handHost();
    await mountBadge();
    await host.answer(host.last('update_check'), null);
    expect(page!.root.innerHTML).toBe('');

    await advance(SIX_HOURS);
    await host.answer(host.last('update_check'), offer('1.2.3'));
    const button = badge()!;
    expect(button.tagName).toBe('BUTTON');
    expect(button.getAttribute('type')).toBe('button');
    expect(button.textContent).toBe('UPDATE TO V1.2.3');
    const dot = button.firstElementChild!;
    expect(dot.className).toBe('update-badge-dot');
    expect(dot.getAttribute('aria-hidden')).toBe('true');
    expect(dot.textContent).toBe('');

    // A later check without an update changes nothing.
    await advance(SIX_HOURS);
    await host.answer(host.last('update_check'), null);
    expect(badgeText()).toBe('UPDATE TO V1.2.3');
  });

  test.each([
    ['a refused call', 'Command update_check not allowed by ACL', 'Update check failed: Command update_check not allowed by ACL'],
    ['an error object', new Error('network down'), 'Update check failed: network down'],
    ['an answer that is no offer', { version: 7 }, 'Update check failed: update_check answered without an offer: {"version":7}'],
  ])('a failed check (%s) is a console warning and leaves the badge as it was', async (_, failure, warning) => {
    const host = handHost();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    await host.answer(host.last('update_check'), offer('0.2.0'));
    await advance(SIX_HOURS);
    const second = host.last('update_check');
    if (typeof failure === 'object' && !(failure instanceof Error)) await host.answer(second, failure);
    else await host.refuse(second, failure);
    expect(warn).toHaveBeenCalledWith(warning);
    expect(badgeText()).toBe('UPDATE TO V0.2.0');
  });

  test('a check answered after the chat screen has gone changes nothing; its failure is still written', async () => {
    const host = handHost();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await mountBadge();
    await advance(SIX_HOURS);
    const [first, second] = host.of('update_check');
    const root = page!.root;
    await page!.unmount();
    page = undefined;
    await host.answer(first, offer('9.9.9'));
    await host.refuse(second, 'the check went wrong');
    expect(root.innerHTML).toBe('');
    expect(warn).toHaveBeenCalledWith('Update check failed: the check went wrong');
    expect(error).not.toHaveBeenCalled();
    // The timer is gone with the screen.
    await advance(SIX_HOURS * 2);
    expect(host.of('update_check')).toHaveLength(2);
  });
});

describe('checks that fail for a reason that may pass', () => {
  test('are tried again after 30 s, then after doubling pauses; a check that gets through ends the tries', async () => {
    const host = handHost();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    let at = 0;
    const advanceTo = async (t: number) => {
      await advance(t - at);
      at = t;
    };
    await host.refuse(host.last('update_check'), passing());
    expect(warn).toHaveBeenLastCalledWith('Update check failed: Could not resolve host: updates.test');
    await advanceTo(29999);
    expect(host.of('update_check')).toHaveLength(1);
    await advanceTo(30000);
    expect(host.of('update_check')).toHaveLength(2);
    await host.refuse(host.last('update_check'), passing());
    await advanceTo(89999);
    expect(host.of('update_check')).toHaveLength(2);
    await advanceTo(90000);
    expect(host.of('update_check')).toHaveLength(3);
    await host.answer(host.last('update_check'), offer('0.2.0'));
    expect(badgeText()).toBe('UPDATE TO V0.2.0');
    // No further try; the regular check comes 6 hours after the start.
    await advanceTo(SIX_HOURS - 1);
    expect(host.of('update_check')).toHaveLength(3);
    await advanceTo(SIX_HOURS);
    expect(host.of('update_check')).toHaveLength(4);
    expect(warn).toHaveBeenCalledTimes(2);
  });

  test('wait at least as long as the server asked', async () => {
    const host = handHost();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    await host.refuse(host.last('update_check'), passing(300000));
    await advance(299999);
    expect(host.of('update_check')).toHaveLength(1);
    await advance(1);
    expect(host.of('update_check')).toHaveLength(2);
  });

  test('are given up after the 30-minute pause, and the regular checks carry on', async () => {
    const host = handHost();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    // 30 s, 1, 2, 4, 8, 16 and 30 minutes.
    for (const pause of [30000, 60000, 120000, 240000, 480000, 960000, 1800000]) {
      const sent = host.of('update_check').length;
      await host.refuse(host.last('update_check'), passing());
      await advance(pause);
      expect(host.of('update_check')).toHaveLength(sent + 1);
    }
    await host.refuse(host.last('update_check'), passing());
    expect(warn).toHaveBeenCalledTimes(8);
    await advance(SIX_HOURS - 3690000 - 1);
    expect(host.of('update_check')).toHaveLength(8);
    await advance(1);
    expect(host.of('update_check')).toHaveLength(9);
  });

  test('a failure that cannot pass by itself is not tried again before the regular check', async () => {
    const host = handHost();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    await host.refuse(host.last('update_check'), passing());
    await advance(30000);
    await host.refuse(host.last('update_check'), 'Could not fetch a valid release JSON from the remote');
    await advance(SIX_HOURS - 30000 - 1);
    expect(host.of('update_check')).toHaveLength(2);
    await advance(1);
    expect(host.of('update_check')).toHaveLength(3);
  });
});

describe('the network coming back', () => {
  test('brings a check at once, while the chat screen is there', async () => {
    const host = handHost();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    const watch = host.last('update_watch_network');
    expect(Object.keys(watch.args)).toEqual(['onEvent']);
    await host.refuse(host.last('update_check'), passing());
    expect(host.of('update_check')).toHaveLength(1);
    await host.emit(watch, [{ event: 'NetworkBack' }]);
    expect(host.of('update_check')).toHaveLength(2);
    await host.answer(host.last('update_check'), offer('0.3.0'));
    expect(badgeText()).toBe('UPDATE TO V0.3.0');
    // Nothing else on the channel starts a check.
    await host.emit(watch, [{ event: 'Other' }], 1);
    expect(host.of('update_check')).toHaveLength(2);

    await page!.unmount();
    page = undefined;
    await host.emit(watch, [{ event: 'NetworkBack' }], 2);
    expect(host.of('update_check')).toHaveLength(2);
  });
});

describe('the offers the host keeps', () => {
  const released = (host: ReturnType<typeof handHost>) => host.of('resource_close').map((call) => call.args);

  test.each([
    ['a later offer replaces it', async (host: ReturnType<typeof handHost>) => {
      await advance(SIX_HOURS);
      await host.answer(host.last('update_check'), offer('0.2.1', 22));
    }, [{ rid: 11 }]],
    ['the badge goes', async () => {
      await page!.unmount();
      page = undefined;
    }, [{ rid: 11 }]],
    ['an offer comes after the badge has gone', async (host: ReturnType<typeof handHost>) => {
      await advance(SIX_HOURS);
      await page!.unmount();
      page = undefined;
      await host.answer(host.last('update_check'), offer('0.2.1', 22));
    }, [{ rid: 11 }, { rid: 22 }]],
    ['its install completes', async (host: ReturnType<typeof handHost>) => {
      await click(badge()!);
      await host.answer(host.last('update_download_and_install'), null);
    }, [{ rid: 11 }]],
    ['its install fails', async (host: ReturnType<typeof handHost>) => {
      await click(badge()!);
      await host.refuse(host.last('update_download_and_install'), 'The signature verification failed');
    }, [{ rid: 11 }]],
  ])('the page lets go of an offer once %s', async (_, then, expected) => {
    const host = handHost();
    await mountBadge();
    await host.answer(host.last('update_check'), offer('0.2.0', 11));
    // The offer the badge shows stays with the host.
    expect(released(host)).toEqual([]);
    await then(host);
    expect(released(host)).toEqual(expected);
  });

  test('an offer replaced while its install runs is let go of once, and the new one stays', async () => {
    const host = handHost();
    const install = await startInstall(host);
    await advance(SIX_HOURS);
    await host.answer(host.last('update_check'), offer('0.2.1', 42));
    await host.answer(install, null);
    expect(released(host)).toEqual([{ rid: 3735928559 }]);
    expect(badgeText()).toBe('RESTART TO UPDATE');
  });

  test('a release the host refuses is a console warning and changes nothing', async () => {
    const host = handHost();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mountBadge();
    await host.answer(host.last('update_check'), offer('0.2.0', 11));
    await advance(SIX_HOURS);
    await host.answer(host.last('update_check'), offer('0.2.1', 22));
    await host.refuse(host.last('resource_close'), 'The resource id 11 is invalid.');
    expect(warn).toHaveBeenCalledWith('Releasing the update offer failed: The resource id 11 is invalid.');
    expect(badgeText()).toBe('UPDATE TO V0.2.1');
  });
});

describe('install', () => {
  test('sends exactly rid and onEvent, and shows the percentage of an announced size, never above 100', async () => {
    const host = handHost();
    const install = await startInstall(host);
    expect(Object.keys(install.args).sort()).toEqual(['onEvent', 'rid']);
    expect(install.args.rid).toBe(3735928559);
    expect(install.args.onEvent).toMatch(new RegExp(`^${CHANNEL_MARKER}\\d+$`));

    expect(badge()!.tagName).toBe('SPAN');
    expect(badge()!.getAttribute('aria-live')).toBe('polite');
    expect(badgeText()).toBe('DOWNLOADING 0%');

    const shown: string[] = [];
    const messages = [started(1000), chunk(250), chunk(250), chunk(250), chunk(250), chunk(100), finished];
    for (const [i, message] of messages.entries()) {
      await host.emit(install, [message], i);
      shown.push(badgeText()!);
    }
    expect(shown).toEqual([
      'DOWNLOADING 0%',
      'DOWNLOADING 25%',
      'DOWNLOADING 50%',
      'DOWNLOADING 75%',
      'DOWNLOADING 100%',
      'DOWNLOADING 100%',
      'INSTALLING',
    ]);
  });

  test.each([
    ['its completion', (host: ReturnType<typeof handHost>, install: Pending) => host.answer(install, null), 'RESTART TO UPDATE'],
    ['a cancelled password prompt', (host: ReturnType<typeof handHost>, install: Pending) =>
      host.refuse(install, 'the installation was cancelled'), 'UPDATE FAILED'],
  ])('once the download is in, INSTALLING stands, acts on no click, and gives way to %s', async (_, end, shown) => {
    const host = handHost();
    const install = await startInstall(host);
    await host.emit(install, [started(10), chunk(10), finished]);
    expect(badge()!.tagName).toBe('SPAN');
    expect(badge()!.getAttribute('aria-live')).toBe('polite');
    expect(badge()!.querySelector('.update-badge-dot')).toBeNull();
    expect(badgeText()).toBe('INSTALLING');
    const sent = host.calls.length;
    await click(badge()!);
    expect(host.calls.length).toBe(sent);
    expect(badgeText()).toBe('INSTALLING');
    await end(host, install);
    expect(badgeText()).toBe(shown);
  });

  test('messages that arrive out of order are applied in the order they were sent', async () => {
    const host = handHost();
    const install = await startInstall(host);
    await host.emit(install, [chunk(500)], 2);
    await host.emit(install, [chunk(100)], 1);
    expect(badgeText()).toBe('DOWNLOADING 0%');
    await host.emit(install, [started(1200)], 0);
    expect(badgeText()).toBe('DOWNLOADING 50%');
  });

  test.each([
    ['a null size', started(null)],
    ['no size at all', started()],
  ])('with %s the badge stays at 0% until the download is in', async (_, first) => {
    const host = handHost();
    const install = await startInstall(host);
    await host.emit(install, [first, chunk(4096), chunk(4096)]);
    expect(badgeText()).toBe('DOWNLOADING 0%');
    await host.emit(install, [finished], 3);
    expect(badgeText()).toBe('INSTALLING');
    await host.answer(install, null);
    expect(badgeText()).toBe('RESTART TO UPDATE');
  });

  test('a completed install offers RESTART TO UPDATE, which sends process_restart and does not wait', async () => {
    const host = handHost();
    const install = await startInstall(host);
    await host.emit(install, [started(10), chunk(10), finished]);
    await host.answer(install, null);
    const button = badge()!;
    expect(button.tagName).toBe('BUTTON');
    expect(button.getAttribute('type')).toBe('button');
    expect(button.firstElementChild!.getAttribute('aria-hidden')).toBe('true');
    expect(button.textContent).toBe('RESTART TO UPDATE');

    await click(button);
    expect(host.of('process_restart')).toHaveLength(1);
    expect(host.last('process_restart').args).toEqual({});
    // A refused restart is not reported and changes nothing.
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await host.refuse(host.last('process_restart'), 'no loop');
    expect(badgeText()).toBe('RESTART TO UPDATE');
    expect(error).not.toHaveBeenCalled();
  });

  test.each([
    ['a text', 'The signature verification failed', 'The signature verification failed'],
    ['an error object', new Error('the download broke off'), 'the download broke off'],
  ])('a failed install (%s) shows UPDATE FAILED with the failure as tooltip', async (_, failure, tooltip) => {
    const host = handHost();
    const install = await startInstall(host);
    await host.emit(install, [started(100), chunk(100), finished]);
    await host.refuse(install, failure);
    expect(badge()!.tagName).toBe('SPAN');
    expect(badgeText()).toBe('UPDATE FAILED');
    expect(badge()!.getAttribute('title')).toBe(tooltip);
    expect(badge()!.querySelector('.update-badge-dot')).toBeNull();
  });

  type Reach = (host: ReturnType<typeof handHost>, install: Pending) => Promise<void>;
  const toDownloading: Reach = async (host, install) => host.emit(install, [started(1000), chunk(100)]);
  const toInstalling: Reach = async (host, install) => host.emit(install, [started(10), chunk(10), finished]);
  const toReady: Reach = async (host, install) => host.answer(install, null);
  const toFailed: Reach = async (host, install) => host.refuse(install, 'bad signature');

  test.each([
    ['downloading', toDownloading, 'DOWNLOADING 10%'],
    ['installing', toInstalling, 'INSTALLING'],
    ['ready', toReady, 'RESTART TO UPDATE'],
    ['failed', toFailed, 'UPDATE FAILED'],
  ])('a check that finds the update while %s turns the badge back into the offer', async (_, reach, shown) => {
    const host = handHost();
    const install = await startInstall(host);
    await reach(host, install);
    expect(badgeText()).toBe(shown);
    await advance(SIX_HOURS);
    await host.answer(host.last('update_check'), offer('0.2.1', 42));
    expect(badgeText()).toBe('UPDATE TO V0.2.1');
    // The new offer is the one installed next.
    await click(badge()!);
    expect(host.last('update_download_and_install').args.rid).toBe(42);
  });

  test.each([
    ['a progress message', (host: ReturnType<typeof handHost>, install: Pending) => host.emit(install, [chunk(300)], 2), 'DOWNLOADING 40%'],
    ['its completion', (host: ReturnType<typeof handHost>, install: Pending) => host.answer(install, null), 'RESTART TO UPDATE'],
    ['its failure', (host: ReturnType<typeof handHost>, install: Pending) => host.refuse(install, 'gone'), 'UPDATE FAILED'],
  ])('a running install takes the badge back with %s', async (_, next, shown) => {
    const host = handHost();
    const install = await startInstall(host);
    await host.emit(install, [started(1000), chunk(100)]);
    await advance(SIX_HOURS);
    await host.answer(host.last('update_check'), offer('0.2.0', 99));
    expect(badgeText()).toBe('UPDATE TO V0.2.0');
    await next(host, install);
    expect(badgeText()).toBe(shown);
  });

  test('a check under way when the badge goes, and an install still running, draw nothing and raise nothing', async () => {
    const host = handHost();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const install = await startInstall(host);
    await advance(SIX_HOURS);
    const root = page!.root;
    await page!.unmount();
    page = undefined;
    await host.emit(install, [started(10), chunk(5)]);
    await host.answer(install, null);
    await host.answer(host.last('update_check'), offer('0.3.0'));
    expect(root.innerHTML).toBe('');
    expect(error).not.toHaveBeenCalled();
  });
});
