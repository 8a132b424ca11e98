// The demo conversation: no engine is connected, so every question gets the same
// reply, after a pause, streamed a character or two at a time.

import { floor, min } from './math';

export type AssistantMode = 'idle' | 'thinking' | 'speaking';

export interface ChatMessage {
  id: number;
  role: 'user' | 'assistant';
  text: string;
  streaming?: boolean;
}

export const placeholderReply =
  'Demo mode. The engine is not connected yet. Once it is, Velmoran answers here with positions, signals and risk, with numbers you can act on.';

export const THINKING_PAUSE_MS = 1100;
export const STREAM_TICK_MS = 18;

export const suggestions = [
  'What is the engine watching right now?',
  'Show my open positions',
  'Risk on the book today',
] as const;

// Characters of the reply shown after one more tick: 1 or 2 more, each with
// probability 1/2 for a uniform r in [0, 1), never past the end.
export function nextShown(shown: number, r: number): number {
  return min(placeholderReply.length, shown + 1 + floor(r * 2));
}

// The list with the reply's entry showing its first `shown` characters; found by
// id, so other changes of the list do not disturb it.
export function withReplyShown(list: ChatMessage[], replyId: number, shown: number): ChatMessage[] {
  const text = placeholderReply.slice(0, shown);
  const streaming = shown < placeholderReply.length;
  return list.map((message) => (message.id === replyId ? { ...message, text, streaming } : message));
}
