// Draws a component into a fresh element of the document, with every render and
// effect flushed, and a stand-in for the host's globals that records what it is sent.
import { render, type VNode } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';

export interface Mounted {
  root: HTMLElement;
  unmount(): Promise<void>;
}

export async function mount(tree: VNode): Promise<Mounted> {
  const root = document.createElement('div');
  document.body.appendChild(root);
  await act(() => {
    render(tree, root);
  });
  return {
    root,
    async unmount() {
      await act(() => {
        render(null, root);
      });
      root.remove();
    },
  };
}

// Runs timers forward by `ms` and flushes the renders they cause.
export async function advance(ms: number): Promise<void> {
  await act(() => {
    vi.advanceTimersByTime(ms);
  });
}

export type HostAnswer = (command: string, args: unknown) => Promise<unknown>;

// Pretends to be the desktop host: `desktopHost` plus a `hostBridge` whose `send`
// records each call and answers with `answer`.
export function standInHost(answer: HostAnswer = () => Promise.resolve(null)) {
  const send = vi.fn((command: string, args: unknown, _options?: unknown) => answer(command, args));
  vi.stubGlobal('desktopHost', true);
  vi.stubGlobal('hostBridge', {
    send,
    attachCallback: () => 1,
    detachCallback: () => {},
    windowLabel: 'main',
  });
  return send;
}

// A bridge without `desktopHost`, as in a plain browser that happens to have one:
// nothing may be sent through it.
export function bridgeWithoutHost() {
  const send = vi.fn(() => Promise.resolve(null));
  vi.stubGlobal('hostBridge', { send, attachCallback: () => 1, detachCallback: () => {}, windowLabel: 'main' });
  return send;
}
