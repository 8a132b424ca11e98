import { useLayoutEffect, useRef } from 'preact/hooks';
import { rampGlyph } from './GlyphRamp';
import type { AssistantMode } from './demoReply';
import { LogoArt } from './LogoArt';
import { EmblemCanvas } from './EmblemShimmer';
import { everyWhileWatched, prefersReducedMotion, randomIndex, writeText } from './motion';
import { floor, max, min } from './math';

export type HeadSize = 'large' | 'compact';

export const HEAD_TICK_MS = 90;
// The thinking band covers the five rows above the sweep's phase row.
const BAND_ROWS = 5;
const HEAD_STYLE = { margin: 0, whiteSpace: 'pre', fontFamily: 'var(--font-mono)' };
// In design pixels of the chat screen (1px at the design size, less in a small
// window; the screen's style sheet defines them).
const SIZES: Record<HeadSize, { fontSize: string; lineHeight: string }> = {
  large: { fontSize: 'calc(6 * var(--chat-px, 1px))', lineHeight: 'calc(6.75 * var(--chat-px, 1px))' },
  compact: { fontSize: 'calc(3.5 * var(--head-compact-px, 1px))', lineHeight: 'calc(4 * var(--head-compact-px, 1px))' },
};

/**
 * The head's glyphs and how they change tick by tick. Each tick first restores the
 * cells the previous one changed, so a swapped glyph shows for one tick only.
 */
export class HeadFlicker {
  declare readonly base: string;
  private declare readonly cells: string[];
  private readonly rowStarts: number[] = [];
  private readonly lit: number[] = [];
  private changed: number[] = [];
  /** The cells the last tick restored or replaced. */
  touched: number[] = [];
  phase = 0;

  constructor(private readonly rows: readonly string[]) {
    this.base = rows.join('\n');
    this.cells = this.base.split('');
    let start = 0;
    for (const row of rows) {
      this.rowStarts.push(start);
      start += row.length + 1;
    }
    this.cells.forEach((ch, i) => {
      if (ch !== ' ' && ch !== '\n') this.lit.push(i);
    });
  }

  /** The rows (from 0, end excluded) the thinking band covers at a phase. */
  bandRows(phase: number): [number, number] {
    return [max(0, phase - BAND_ROWS), min(this.rows.length, phase)];
  }

  tick(mode: AssistantMode, random: () => number = Math.random): string {
    for (const i of this.changed) this.cells[i] = this.base[i];
    const restored = this.changed;
    this.changed = [];
    if (mode === 'thinking') {
      this.phase = (this.phase + 1) % (this.rows.length + BAND_ROWS);
      const [from, to] = this.bandRows(this.phase);
      for (let row = from; row < to; row++) {
        const start = this.rowStarts[row];
        for (let i = start; i < start + this.rows[row].length; i++) {
          if (this.base[i] !== ' ' && random() < 0.5) this.swap(i, random);
        }
      }
    } else if (this.lit.length > 0) {
      const count = mode === 'speaking' ? 6 + floor(random() * 4) : 1 + floor(random() * 2);
      for (let n = 0; n < count; n++) this.swap(this.lit[randomIndex(this.lit.length, random())], random);
    }
    this.touched = restored.concat(this.changed);
    return this.cells.join('');
  }

  private swap(i: number, random: () => number) {
    this.cells[i] = rampGlyph(random());
    this.changed.push(i);
  }
}

interface HeadAnimatorProps {
  mode: AssistantMode;
  size: HeadSize;
}

/**
 * The emblem at the top of the chat screen, kept alive by a few glyphs swapped
 * every 90 ms: a light flicker while idle, a band sweeping down while thinking,
 * a denser flicker while speaking. Its size glides between large and compact.
 */
export function HeadAnimator({ mode, size }: HeadAnimatorProps) {
  const element = useRef<HTMLPreElement>(null);
  const currentMode = useRef(mode);
  currentMode.current = mode;

  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    writeText(el, LogoArt.join('\n'));
    // The glyphs and the shimmer are drawn into a canvas where the page can; each
    // tick redraws the cells it changed and moves the band on. Held still, the
    // emblem is drawn the same way, at rest.
    const drawing = EmblemCanvas.create(el, LogoArt);
    if (prefersReducedMotion()) return () => drawing?.stop();
    el.classList.add('breathe');
    const head = new HeadFlicker(LogoArt);
    const tick = () => {
      const text = head.tick(currentMode.current);
      if (!drawing) return writeText(el, text);
      drawing.show(text, head.touched);
      drawing.drawInNextFrame();
    };
    const stop = everyWhileWatched(HEAD_TICK_MS, tick, () => drawing?.drawInNextFrame());
    return () => {
      stop();
      drawing?.stop();
      el.classList.remove('breathe');
    };
  }, []);

  useLayoutEffect(() => {
    element.current?.classList.toggle('head-thinking', mode === 'thinking');
  }, [mode]);

  return <pre class="logo head" aria-hidden style={{ ...HEAD_STYLE, ...SIZES[size] }} ref={element} />;
}
