import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ChatScreen } from '../../page/ChatScreen';
import { placeholderReply } from '../../page/demoReply';
import { advance, bridgeWithoutHost, type Mounted, mount, standInHost } from './mount';

let page: Mounted;

const box = () => page.root.querySelector('textarea')!;
const sendButton = () => page.root.querySelector<HTMLButtonElement>('button[aria-label="Send"]')!;
const mode = () => page.root.querySelector('.chat-head-box')!.getAttribute('data-mode');
const version = () => page.root.querySelector('.chat-version')!.textContent;
const suggestionButtons = () => [...page.root.querySelectorAll<HTMLButtonElement>('.chat-suggestion')];
const cursor = () => page.root.querySelector('.chat-reply .cursor');

function messages() {
  return [...page.root.querySelectorAll('.chat-list > li')].map((item) => ({
    id: Number(item.getAttribute('data-id')),
    role: item.classList.contains('chat-item-user') ? 'user' : 'assistant',
    text: (item.querySelector('.chat-bubble, .chat-reply')!.firstChild?.textContent ?? '').replace('\u258D', ''),
  }));
}

async function type(text: string) {
  await act(() => {
    box().value = text;
    box().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

// Returns whether the key's default action (a line break) was suppressed.
async function pressEnter(shiftKey = false): Promise<boolean> {
  let suppressed = false;
  await act(() => {
    const event = new KeyboardEvent('keydown', { key: 'Enter', shiftKey, bubbles: true, cancelable: true });
    box().dispatchEvent(event);
    suppressed = event.defaultPrevented;
  });
  return suppressed;
}

async function click(button: HTMLElement) {
  await act(() => {
    button.click();
  });
}

// Waits out the pause and every tick of the reply.
async function finishReply() {
  await advance(1100 + 140 * 18);
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(async () => {
  await page?.unmount();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('ChatScreen, welcome layout', () => {
  test('shows the welcome texts, the three suggestions, an empty box and a disabled send button', async () => {
    page = await mount(<ChatScreen />);
    expect(page.root.querySelector('.chat-title')!.textContent).toBe('Velmoran');
    expect(page.root.querySelector('.chat-tagline')!.textContent).toBe(
      'Ask about the market, your positions, or the engine.',
    );
    expect(suggestionButtons().map((button) => button.textContent)).toEqual([
      'What is the engine watching right now?',
      'Show my open positions',
      'Risk on the book today',
    ]);
    expect(box().getAttribute('aria-label')).toBe('Message');
    expect(box().placeholder).toBe('Ask Velmoran');
    expect(sendButton().disabled).toBe(true);
    expect(page.root.querySelector('.chat-header-end')!.textContent).toBe('engine offline');
    expect(page.root.querySelector('.chat-footer')!.textContent).toBe(
      'demo mode, replies are placeholdersEnter to send, Shift+Enter for a new line',
    );
    expect(mode()).toBe('idle');
  });
});

describe('sendQuestion', () => {
  test.each([
    { name: 'empty', typed: '', sent: null },
    { name: 'blank', typed: '  \n\t \u00a0 ', sent: null },
    { name: 'trimmed', typed: '   Show my open positions  \n', sent: 'Show my open positions' },
    { name: 'inner line breaks kept', typed: '\u2003first\nsecond ', sent: 'first\nsecond' },
  ])('$name: Enter sends $sent', async ({ typed, sent }) => {
    page = await mount(<ChatScreen />);
    await type(typed);
    expect(sendButton().disabled).toBe(sent === null);
    expect(await pressEnter()).toBe(true);
    if (sent === null) {
      expect(messages()).toEqual([]);
      expect(box().value).toBe(typed);
      expect(mode()).toBe('idle');
    } else {
      expect(messages()).toEqual([{ id: 1, role: 'user', text: sent }]);
      expect(box().value).toBe('');
      expect(mode()).toBe('thinking');
      expect(suggestionButtons()).toEqual([]);
    }
  });

  test.each([
    { name: 'thinking', after: 500 },
    { name: 'speaking', after: 1100 + 3 * 18 },
  ])('refused while $name: the typed text stays and nothing is appended', async ({ name, after }) => {
    page = await mount(<ChatScreen />);
    await type('first');
    await pressEnter();
    await advance(after);
    expect(mode()).toBe(name);
    const before = messages();
    await type('second');
    expect(sendButton().disabled).toBe(true);
    expect(await pressEnter()).toBe(true);
    await click(sendButton());
    expect(messages()).toEqual(before);
    expect(box().value).toBe('second');
    await finishReply();
    expect(mode()).toBe('idle');
    expect(sendButton().disabled).toBe(false);
    expect(box().value).toBe('second');
  });

  test('two questions take ids 1, 2 and then 3, 4; each gets the whole reply', async () => {
    page = await mount(<ChatScreen />);
    await type('one');
    await pressEnter();
    await finishReply();
    await advance(60_000);
    await type('two');
    await click(sendButton());
    await finishReply();
    expect(messages()).toEqual([
      { id: 1, role: 'user', text: 'one' },
      { id: 2, role: 'assistant', text: placeholderReply },
      { id: 3, role: 'user', text: 'two' },
      { id: 4, role: 'assistant', text: placeholderReply },
    ]);
  });

  test('Shift+Enter keeps its line break and sends nothing', async () => {
    page = await mount(<ChatScreen />);
    await type('line one');
    expect(await pressEnter(true)).toBe(false);
    expect(messages()).toEqual([]);
  });

  test('a suggestion is sent as it is and clears whatever the box held', async () => {
    page = await mount(<ChatScreen />);
    await type('half a thought');
    await click(suggestionButtons()[1]);
    expect(messages()).toEqual([{ id: 1, role: 'user', text: 'Show my open positions' }]);
    expect(box().value).toBe('');
    expect(suggestionButtons()).toEqual([]);
    await finishReply();
    expect(suggestionButtons()).toEqual([]);
  });

  test('the send button submits the form without leaving the page', async () => {
    page = await mount(<ChatScreen />);
    await type('via the button');
    const submitted = new Event('submit', { bubbles: true, cancelable: true });
    await act(() => {
      page.root.querySelector('form')!.dispatchEvent(submitted);
    });
    expect(submitted.defaultPrevented).toBe(true);
    expect(messages()).toEqual([{ id: 1, role: 'user', text: 'via the button' }]);
  });
});

describe('the demo reply', () => {
  test.each([
    { r: 0, ticks: 140 },
    { r: 0.4999, ticks: 140 },
    { r: 0.5, ticks: 70 },
    { r: 0.9999, ticks: 70 },
  ])('with r = $r it streams in $ticks ticks of 18 ms after 1100 ms, then goes idle', async ({ r, ticks }) => {
    vi.spyOn(Math, 'random').mockReturnValue(r);
    page = await mount(<ChatScreen />);
    // The head's and the field's own ticks run for the life of the screen.
    const animationTimers = vi.getTimerCount();
    await type('Risk?');
    await pressEnter();
    await advance(1099);
    expect(mode()).toBe('thinking');
    expect(messages()).toHaveLength(1);

    await advance(1);
    expect(mode()).toBe('speaking');
    expect(messages()[1]).toEqual({ id: 2, role: 'assistant', text: '' });
    expect(cursor()?.textContent).toBe('\u258D');
    expect(cursor()?.getAttribute('aria-hidden')).toBe('true');

    let shown = 0;
    for (let tick = 1; tick < ticks; tick++) {
      await advance(18);
      const text = messages()[1].text;
      expect(text.length - shown).toBe(r < 0.5 ? 1 : 2);
      expect(placeholderReply.startsWith(text)).toBe(true);
      expect(cursor()).not.toBeNull();
      expect(mode()).toBe('speaking');
      shown = text.length;
    }
    await advance(18);
    expect(messages()[1].text).toBe(placeholderReply);
    expect(cursor()).toBeNull();
    expect(mode()).toBe('idle');
    expect(vi.getTimerCount()).toBe(animationTimers);
  });

  test('the text is shown as plain text, never as markup', async () => {
    page = await mount(<ChatScreen />);
    await type('<b>bold</b> <img src=x onerror=alert(1)>');
    await pressEnter();
    expect(page.root.querySelector('.chat-bubble')!.children).toHaveLength(0);
    expect(messages()[0].text).toBe('<b>bold</b> <img src=x onerror=alert(1)>');
  });
});

describe('leaving the screen', () => {
  test.each([
    { name: 'during the pause', after: 600 },
    { name: 'while the reply streams', after: 1100 + 10 * 18 },
  ])('$name stops every timer and adds nothing', async ({ after }) => {
    const setInterval = vi.spyOn(window, 'setInterval');
    page = await mount(<ChatScreen />);
    await type('Anything');
    await pressEnter();
    await advance(after);
    const started = setInterval.mock.calls.length;
    await page.unmount();
    expect(vi.getTimerCount()).toBe(0);
    await advance(10_000);
    expect(setInterval.mock.calls.length).toBe(started);
    page = await mount(<div />);
  });
});

describe('application information', () => {
  test('the header shows V and the version once app_info answers', async () => {
    const send = standInHost((command) =>
      Promise.resolve(command === 'app_info' ? { version: '0.1.0', debug: false } : null),
    );
    page = await mount(<ChatScreen />);
    await act(async () => {});
    // The header's update badge makes its own call, update_check.
    expect(send.mock.calls.filter(([command]) => command === 'app_info')).toEqual([['app_info', {}, undefined]]);
    expect(version()).toBe('V0.1.0');
  });

  test.each([
    { name: 'a refusal', answer: () => Promise.reject('Command app_info not allowed'), logged: 'Command app_info not allowed' },
    { name: 'an answer without a version', answer: () => Promise.resolve({ debug: false }), logged: expect.any(Error) },
  ])('$name is written to the console as an error; the header keeps WEB PREVIEW', async ({ answer, logged }) => {
    standInHost(answer);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    page = await mount(<ChatScreen />);
    await act(async () => {});
    expect(error).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith(logged);
    expect(version()).toBe('WEB PREVIEW');
  });

  test('an answer after the screen has left changes nothing', async () => {
    let answer!: (info: unknown) => void;
    standInHost(() => new Promise((resolve) => (answer = resolve)));
    const error = vi.spyOn(console, 'error');
    page = await mount(<ChatScreen />);
    await page.unmount();
    await act(async () => {
      answer({ version: '9.9.9', debug: false });
    });
    expect(error).not.toHaveBeenCalled();
    page = await mount(<div />);
  });

  test('outside the host nothing is sent and the demo works the same', async () => {
    const send = bridgeWithoutHost();
    page = await mount(<ChatScreen />);
    await type('Hello');
    await pressEnter();
    await finishReply();
    expect(messages().map((message) => message.text)).toEqual(['Hello', placeholderReply]);
    expect(version()).toBe('WEB PREVIEW');
    expect(send).not.toHaveBeenCalled();
  });
});
