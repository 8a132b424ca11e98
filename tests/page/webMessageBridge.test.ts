// The host's script as the Windows web view gets it, run here with a stand-in for
// that view's message channel: the same bridge as on Linux, carried by numbered
// posted messages, and files dropped from another program sent with the drop.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, test } from 'vitest';
import { HostChannel, invokeHost, isHosted } from '../../page/host';

const KEY = 'Wk3!zq*Pv0@L8e^R2m#t';
const bridgeDir = resolve(import.meta.dirname, '../../src/bridge');
const read = (name: string) => readFileSync(resolve(bridgeDir, name), 'utf8');

// Put together as the Windows shell puts it together.
function hostScript(): string {
  const host = read('bridge_world.js')
    .replaceAll('__VELMORAN_BRIDGE_KEY__', JSON.stringify(KEY))
    .replaceAll('__VELMORAN_HANDLER__', '__velmoranPort')
    .replaceAll('__VELMORAN_TEST_HOOKS__', 'false');
  const page = read('page_world.js')
    .replaceAll('__VELMORAN_WINDOW_LABEL__', '"main"')
    .replaceAll('__VELMORAN_TEST_HOOKS__', 'false');
  return `(() => {\nif (window !== window.top) return;\n${read('web_message_port.js')}\n${host}\n${page}\n${read('file_drop_relay.js')}\n})();\n`;
}

const posted: string[] = [];
const withFiles: [string, unknown[]][] = [];
const listeners: ((event: { data: unknown }) => void)[] = [];
const fromHost = (data: string) => listeners.forEach((listener) => listener({ data }));
const settle = () => new Promise((done) => setTimeout(done, 0));

beforeAll(() => {
  (window as any).chrome = {
    webview: {
      postMessage: (text: string) => posted.push(text),
      postMessageWithAdditionalObjects: (text: string, objects: unknown[]) => withFiles.push([text, objects]),
      addEventListener: (type: string, listener: (event: { data: unknown }) => void) => {
        if (type === 'message') listeners.push(listener);
      },
    },
  };
  new Function(hostScript())();
});

describe('the bridge over posted messages', () => {
  test('numbers each call, carries the key, and settles it with the answer of its number', async () => {
    expect(isHosted()).toBe(true);
    expect(hostBridge!.windowLabel).toBe('main');
    const first = invokeHost('app_info');
    const second = invokeHost('window_minimize', { label: 'main' });
    await settle();
    expect(posted).toEqual([
      `1:${KEY}c{"cmd":"app_info","args":{}}`,
      `2:${KEY}c{"cmd":"window_minimize","args":{"label":"main"}}`,
    ]);
    // Out of order, and one the host let go of unanswered.
    fromHost('a2:');
    fromHost('a1:{"ok":true,"value":{"version":"0.1.0","debug":false}}');
    await expect(first).resolves.toEqual({ version: '0.1.0', debug: false });
    await expect(second).rejects.toBe('Command window_minimize ended without an answer');
  });

  test("delivers a channel's messages, and fetches a held one by its number", async () => {
    posted.length = 0;
    const seen: unknown[] = [];
    const channel = new HostChannel((message) => seen.push(message));
    const id = channel.id;
    fromHost('d' + JSON.stringify([JSON.stringify([[id, { index: 0, message: 'Started' }]]), [[id, 77]]]));
    await settle();
    expect(seen).toEqual(['Started']);
    expect(posted).toEqual([`3:${KEY}f77`]);
    fromHost(`a3:{"index":1,"message":"Finished"}`);
    await settle();
    expect(seen).toEqual(['Started', 'Finished']);
  });

  test('ignores what is not its own', () => {
    expect(() => fromHost('')).not.toThrow();
    expect(() => fromHost('a999:{}')).not.toThrow();
    expect(() => fromHost('d{not json')).not.toThrow();
    listeners.forEach((listener) => listener({ data: { not: 'text' } }));
  });
});

describe('files dropped from another program', () => {
  const drag = (type: string, types: string[], files: unknown[] = [], x = 0, y = 0) => {
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.assign(event, { clientX: x, clientY: y, dataTransfer: { types, files, dropEffect: 'none' } });
    document.body.dispatchEvent(event);
    return event;
  };

  test('enter, go over and leave as events, and the drop goes to the host with its files', () => {
    const events: unknown[] = [];
    window.addEventListener('velmoran-drag-drop', (event) => events.push((event as CustomEvent).detail));
    const pageDrops: Event[] = [];
    document.addEventListener('drop', (event) => pageDrops.push(event));

    expect(drag('dragenter', ['Files'], [], 10, 20).defaultPrevented).toBe(true);
    drag('dragover', ['Files'], [], 11, 21);
    drag('dragleave', ['Files']);
    const files = [{ name: 'report.pdf' }];
    drag('dragenter', ['Files'], [], 30, 40);
    const dropped = drag('drop', ['Files'], files, 31.6, 40.2);
    expect(dropped.defaultPrevented).toBe(true);
    expect(pageDrops).toEqual([]);
    expect(events).toEqual([
      { type: 'enter', position: { x: 10, y: 20 } },
      { type: 'over', position: { x: 11, y: 21 } },
      { type: 'leave' },
      { type: 'enter', position: { x: 30, y: 40 } },
    ]);
    expect(withFiles).toEqual([['drop:{"x":32,"y":40}', files]]);

    // Text dragged in, or a drag inside the page, stays the page's own.
    expect(drag('dragover', ['text/plain']).defaultPrevented).toBe(false);
    drag('drop', ['text/plain']);
    expect(pageDrops.length).toBe(1);
    expect(withFiles.length).toBe(1);
  });
});
