import type { TargetedKeyboardEvent, TargetedSubmitEvent } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { AmbientField } from './AmbientField';
import {
  type AssistantMode,
  type ChatMessage,
  nextShown,
  placeholderReply,
  STREAM_TICK_MS,
  suggestions,
  THINKING_PAUSE_MS,
  withReplyShown,
} from './demoReply';
import { HeadAnimator } from './HeadAnimator';
import { invokeHost, isHosted, isRecord } from './host';
import { SendIcon } from './icons';
import { prefersReducedMotion, setReplying } from './motion';
import { ScreenFrame } from './ScreenFrame';
import { UpdateBadge } from './UpdateBadge';
import { abs, max, min } from './math';
import { boxOf } from './dom';

interface AppInfo {
  version: string;
  debug: boolean;
}

// The input box grows with its content up to this height, then scrolls inside.
const INPUT_MAX_HEIGHT_PX = 160;
// The welcome layout's texts keep their sizes in every window: the emblem and the
// space above and below it (this high at the design size) take what a smaller one lacks.
const WELCOME_GIVES_PX = 40 + 32 + 20 + 59 * 6.75;
// The head and the input row glide from their welcome places as long as the head
// box's padding takes to change.
const LAYOUT_GLIDE = { duration: 500, easing: 'cubic-bezier(0.4, 0, 0.2, 1)' };

// Where the parts that move at the first question stood in the welcome layout.
interface WelcomePlaces {
  head: number;
  inputRow: number;
}

function topOf(element: Element | null): number | null {
  return element ? boxOf(element).top : null;
}

/**
 * Draws `element` moved back by `shift` pixels, to where it stood before a change
 * of layout, and lets that shift run out: one measurement at the change, and the
 * glide itself is a transform.
 */
function glideBack(element: HTMLElement | null, shift: number) {
  if (!element || typeof element.animate !== 'function' || abs(shift) < 0.5) return;
  element.animate([{ transform: `translateY(${shift}px)` }, { transform: 'none' }], LAYOUT_GLIDE);
}

function fitHeight(box: HTMLTextAreaElement) {
  box.style.height = '0px';
  box.style.height = `${min(box.scrollHeight, INPUT_MAX_HEIGHT_PX)}px`;
}

function isAppInfo(value: unknown): value is AppInfo {
  return isRecord(value) && typeof value.version === 'string';
}

export function ChatScreen() {
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [input, setInput] = useState('');
  const [mode, setMode] = useState<AssistantMode>('idle');
  const [appInfo, setAppInfo] = useState<AppInfo | null>(null);

  // The mode is also kept outside the render cycle, so that the test for "idle"
  // and the switch to "thinking" happen in one go even for two presses in a row.
  const modeNow = useRef<AssistantMode>('idle');
  const nextId = useRef(1);
  const pendingTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const conversationRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const headBoxRef = useRef<HTMLDivElement>(null);
  const formRef = useRef<HTMLFormElement>(null);
  const mainRef = useRef<HTMLElement>(null);
  const welcomePlaces = useRef<WelcomePlaces | null>(null);

  const switchMode = (next: AssistantMode) => {
    modeNow.current = next;
    setMode(next);
    // Someone waits for the reply: the page moves fully until it is complete.
    setReplying(next !== 'idle');
  };

  const streamReply = (replyId: number) => {
    switchMode('speaking');
    setMessages((list) => [...list, { id: replyId, role: 'assistant', text: '', streaming: true }]);
    let shown = 0;
    const tick = setInterval(() => {
      shown = nextShown(shown, Math.random());
      const now = shown;
      setMessages((list) => withReplyShown(list, replyId, now));
      if (now >= placeholderReply.length) {
        clearInterval(tick);
        switchMode('idle');
      }
    }, STREAM_TICK_MS);
    pendingTimers.current.push(tick);
  };

  const placesNow = (): WelcomePlaces | null => {
    const head = topOf(headBoxRef.current);
    const inputRow = topOf(formRef.current?.querySelector('.chat-input-row') ?? null);
    return head !== null && inputRow !== null ? { head, inputRow } : null;
  };

  const sendQuestion = (text: string) => {
    const question = text.trim();
    if (question === '' || modeNow.current !== 'idle') return;
    const questionId = nextId.current;
    const replyId = questionId + 1;
    nextId.current += 2;
    if (questionId === 1) welcomePlaces.current = placesNow();
    setMessages((list) => [...list, { id: questionId, role: 'user', text: question, streaming: false }]);
    setInput('');
    switchMode('thinking');
    pendingTimers.current.push(setTimeout(() => streamReply(replyId), THINKING_PAUSE_MS));
  };

  // Every timer started here stops with the screen: a reply in progress ends and a
  // reply still waiting is never added.
  useEffect(
    () => () => {
      setReplying(false);
      for (const timer of pendingTimers.current) {
        clearTimeout(timer);
        clearInterval(timer);
      }
    },
    [],
  );

  useEffect(() => {
    if (!isHosted()) return;
    let mounted = true;
    const report = (error: unknown) => console.error(error);
    try {
      invokeHost('app_info').then((info) => {
        if (!mounted) return;
        if (isAppInfo(info)) setAppInfo(info);
        else report(new Error(`app_info answered without a version: ${JSON.stringify(info)}`));
      }, report);
    } catch (error) {
      report(error);
    }
    return () => {
      mounted = false;
    };
  }, []);

  // What the user types goes to the input box from the moment the screen appears.
  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
  }, []);

  const empty = messages.length === 0;

  // The first question turns the welcome layout into the conversation layout: the
  // head and the input row glide there instead of jumping.
  useLayoutEffect(() => {
    const before = welcomePlaces.current;
    welcomePlaces.current = null;
    const after = empty || !before || prefersReducedMotion() ? null : placesNow();
    if (!before || !after) return;
    glideBack(headBoxRef.current, before.head - after.head);
    glideBack(formRef.current, before.inputRow - after.inputRow);
  }, [empty]);

  // Keep the newest message in view after every append and every streaming tick.
  useLayoutEffect(() => {
    const area = conversationRef.current;
    if (area) area.scrollTop = area.scrollHeight;
  }, [messages]);

  useLayoutEffect(() => {
    if (inputRef.current) fitHeight(inputRef.current);
  }, [input]);

  // The input box's height also follows its width (a wrapped line more or less), and
  // in the welcome layout the emblem's size follows the room its texts leave.
  useLayoutEffect(() => {
    const box = inputRef.current;
    const main = mainRef.current;
    const form = formRef.current;
    if (!box || !main || !form || typeof ResizeObserver !== 'function') return;
    const welcome = empty ? main.querySelector('.chat-welcome') : null;
    const fit = () => {
      fitHeight(box);
      if (!welcome) return;
      // A pixel short, for the rounding of the emblem's rows.
      const room = main.clientHeight - 1 - boxOf(welcome).height - boxOf(form).height;
      main.style.setProperty('--chat-px', `${min(1, max(0, room / WELCOME_GIVES_PX))}px`);
    };
    // A change of the box's width, or of the room (the window, the form's height).
    const observer = new ResizeObserver(fit);
    observer.observe(box);
    observer.observe(main);
    fit();
    return () => observer.disconnect();
  }, [empty]);

  const onKeyDown = (event: TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    // Enter while an input method is composing belongs to the composition.
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    sendQuestion(event.currentTarget.value);
  };

  // A pressed button (a suggestion that goes away, the send button that turns
  // disabled) would leave the focus nowhere: it goes back to the input box.
  const sendAndKeepTyping = (text: string) => {
    sendQuestion(text);
    inputRef.current?.focus({ preventScroll: true });
  };

  const onSubmit = (event: TargetedSubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    sendAndKeepTyping(input);
  };
  const canSend = input.trim() !== '' && mode === 'idle';
  const headSize = empty ? 'large' : 'compact';
  const streaming = messages.some((message) => message.streaming);

  return (
    <ScreenFrame className="chat-panel">
      <AmbientField />

      <header class="chat-header">
        <div class="chat-header-start">
          <span class="chat-version">{appInfo ? `V${appInfo.version}` : 'WEB PREVIEW'}</span>
          <UpdateBadge />
        </div>
        <div class="chat-header-end">
          <span class="chat-status-dot" aria-hidden />
          <span>engine offline</span>
        </div>
      </header>

      <section class={empty ? 'chat-main chat-main-welcome' : 'chat-main chat-main-conversation'} ref={mainRef}>
        <div class="chat-head-box" data-mode={mode} ref={headBoxRef}>
          <HeadAnimator mode={mode} size={headSize} />
        </div>

        {/* The conversation is a log that screen readers announce as it grows; it is
            busy while a reply streams, so the whole reply is read once, when it is
            complete. It takes the keyboard's focus, so that it scrolls without a mouse. */}
        <div
          class="chat-conversation scroll-thin"
          ref={conversationRef}
          {...(empty ? {} : { role: 'log', 'aria-label': 'Conversation', 'aria-live': 'polite', 'aria-busy': streaming, tabIndex: 0 })}
        >
          {empty ? (
            <div class="chat-welcome">
              <h1 class="chat-title">Velmoran</h1>
              <p class="chat-tagline">Ask about the market, your positions, or the engine.</p>
            </div>
          ) : (
            <ol class="chat-list">
              {messages.map((message) =>
                message.role === 'user' ? (
                  <li key={message.id} class="chat-item-user" data-id={message.id}>
                    <p class="chat-bubble">{message.text}</p>
                  </li>
                ) : (
                  <li key={message.id} class="chat-item-assistant" data-id={message.id}>
                    <span class="chat-speaker">VELMORAN</span>
                    <p class="chat-reply">
                      {message.text}
                      {message.streaming && (
                        <span class="cursor" aria-hidden>
                          {'\u258D'}
                        </span>
                      )}
                    </p>
                  </li>
                ),
              )}
            </ol>
          )}
        </div>

        <form class="chat-form" onSubmit={onSubmit} ref={formRef}>
          {empty && (
            <div class="chat-suggestions">
              {suggestions.map((suggestion) => (
                <button
                  key={suggestion}
                  type="button"
                  class="chat-suggestion"
                  onClick={() => sendAndKeepTyping(suggestion)}
                >
                  {suggestion}
                </button>
              ))}
            </div>
          )}
          <div class="chat-input-row">
            <span class="chat-prompt" aria-hidden>
              {'\u203A'}
            </span>
            <textarea
              ref={inputRef}
              class="chat-input"
              rows={1}
              aria-label="Message"
              placeholder="Ask Velmoran"
              value={input}
              onInput={(event) => setInput(event.currentTarget.value)}
              onKeyDown={onKeyDown}
            />
            <button type="submit" class="chat-send" aria-label="Send" disabled={!canSend}>
              <SendIcon />
            </button>
          </div>
          <div class="chat-footer">
            <span>demo mode, replies are placeholders</span>
            <span>Enter to send, Shift+Enter for a new line</span>
          </div>
        </form>
      </section>
    </ScreenFrame>
  );
}
