import { useLayoutEffect, useRef } from 'preact/hooks';
import { eachFrame, prefersReducedMotion, writeText } from './motion';
import { floor, imul } from './math';
import { clockNow } from './dom';

// A character shows changing glyphs for this long before it settles...
const SCRAMBLE_WINDOW_MS = 300;
// ...changing this often.
export const TEXT_GLYPH_PERIOD_MS = 50;

const LOWER = 'abcdefghijklmnopqrstuvwxyz';
const UPPER = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const DIGITS = '0123456789';

/** The alphabet a character scrambles through, or null when it shows as itself. */
export function scrambleSetFor(ch: string): string | null {
  if (ch.length !== 1) return null;
  if (ch >= 'a' && ch <= 'z') return LOWER;
  if (ch >= 'A' && ch <= 'Z') return UPPER;
  if (ch >= '0' && ch <= '9') return DIGITS;
  return null;
}

/** A character of `alphabet` chosen by a fixed hash of `seed` (unsigned 32-bit). */
export function pickScrambleGlyph(alphabet: string, seed: number): string {
  const mixed = imul((seed >>> 0) ^ 2654435769, 2246822507) >>> 0;
  return alphabet[mixed % alphabet.length];
}

/** When character i of n settles, in ms from the text's start. */
export function settleTime(i: number, n: number, startMs: number, durationMs: number): number {
  return startMs + ((i + 1) / n) * durationMs;
}

/**
 * What the text shows `elapsed` ms after it started, with glyph step k: settled
 * characters as themselves, scrambling ones as glyphs of their alphabet, and
 * nothing from the first character that has not begun yet.
 */
export function scrambledText(
  chars: readonly string[],
  elapsed: number,
  k: number,
  startMs: number,
  durationMs: number,
): { text: string; settled: number } {
  let text = '';
  let settled = 0;
  for (let i = 0; i < chars.length; i++) {
    const s = settleTime(i, chars.length, startMs, durationMs);
    if (elapsed >= s) {
      text += chars[i];
      settled++;
    } else if (elapsed >= s - SCRAMBLE_WINDOW_MS) {
      const alphabet = scrambleSetFor(chars[i]);
      text += alphabet ? pickScrambleGlyph(alphabet, k * 31 + i * 7) : chars[i];
    } else {
      break;
    }
  }
  return { text, settled };
}

const TEXT_STYLE = { position: 'relative', margin: 0, whiteSpace: 'nowrap' };
const SIZE_COPY_STYLE = { visibility: 'hidden' };
const OVERLAY_STYLE = { position: 'absolute', inset: 0 };

interface ScrambleTextProps {
  text: string;
  className?: string;
  startMs: number;
  durationMs: number;
}

/**
 * A one-line text that unscrambles from left to right. An invisible copy of the
 * whole text gives the element its final size from the start; the animation writes
 * into an overlay above it.
 */
export function ScrambleText({ text, className = '', startMs, durationMs }: ScrambleTextProps) {
  const overlay = useRef<HTMLSpanElement>(null);

  useLayoutEffect(() => {
    const el = overlay.current;
    if (!el) return;
    if (prefersReducedMotion()) {
      writeText(el, text);
      return;
    }
    const chars = Array.from(text);
    const t0 = clockNow();
    writeText(el, '');
    return eachFrame((now) => {
      const { text: shown, settled } = scrambledText(
        chars,
        now - t0,
        floor(now / TEXT_GLYPH_PERIOD_MS),
        startMs,
        durationMs,
      );
      const done = settled === chars.length;
      writeText(el, done ? text : shown);
      return done;
    });
  }, [text, startMs, durationMs]);

  return (
    <p class={className ? `scramble-text ${className}` : 'scramble-text'} style={TEXT_STYLE}>
      <span aria-hidden style={SIZE_COPY_STYLE}>
        {text}
      </span>
      <span style={OVERLAY_STYLE} ref={overlay} />
    </p>
  );
}
