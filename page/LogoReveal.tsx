import { type RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { GlyphRamp } from './GlyphRamp';
import { HeadFlicker } from './HeadAnimator';
import { eachFrame, prefersReducedMotion, writeText } from './motion';
import { floor, imul, max, min } from './math';
import { clockNow } from './dom';

// Rows start to reveal one after another over this share of the reveal...
const ROW_SPREAD = 0.7;
// ...and each cell a little later still, by its hash times this share.
const CELL_JITTER = 0.3;
// A cell shows changing glyphs for this share of the reveal before its own (288 ms of 1600).
const SCRAMBLE_WINDOW = 0.18;
// A scrambling cell changes glyph this often.
export const GLYPH_PERIOD_MS = 45;
// Once the emblem is whole, 1 or 2 of its cells flicker this often.
export const IDLE_FLICKER_MS = 160;

/**
 * A fixed hash of a cell's position in [0, 1): the same cell always gets the same
 * jitter, so the reveal looks the same every time. Unsigned 32-bit arithmetic.
 */
export function cellHash(row: number, column: number): number {
  let n = (imul(row + 1, 73856093) ^ imul(column + 1, 19349663)) >>> 0;
  n = imul((n ^ (n >>> 13)) >>> 0, 1540483477) >>> 0;
  n = (n ^ (n >>> 15)) >>> 0;
  return n / 4294967296;
}

/** One glyph cell of the emblem, with what the reveal needs to know about it. */
interface RevealCell {
  index: number; // position in the full text
  own: string; // the emblem's glyph
  point: number; // the share of the reveal at which it shows its own glyph
  shift: number; // row + floor(6 × hash): where in the ramp its scramble starts
}

/** The emblem as the reveal draws it: the full text and its glyph cells. */
export interface RevealPlan {
  full: string;
  cells: RevealCell[];
}

export function planReveal(rows: readonly string[]): RevealPlan {
  const cells: RevealCell[] = [];
  let index = 0;
  rows.forEach((row, r) => {
    for (let c = 0; c < row.length; c++, index++) {
      if (row[c] === ' ') continue;
      const h = cellHash(r, c);
      cells.push({
        index,
        own: row[c],
        point: (ROW_SPREAD * r) / rows.length + CELL_JITTER * h,
        shift: r + floor(GlyphRamp.length * h),
      });
    }
    index++; // the line feed
  });
  return { full: rows.join('\n'), cells };
}

/**
 * The emblem at reveal progress f (0..1) with glyph step k. Spaces stay spaces, so
 * every row keeps its full length and the block its final size.
 */
export function revealText(plan: RevealPlan, f: number, k: number): string {
  const chars = plan.full.split('');
  for (const cell of plan.cells) {
    if (f >= cell.point) continue;
    chars[cell.index] =
      f >= cell.point - SCRAMBLE_WINDOW ? GlyphRamp[(k + cell.shift) % GlyphRamp.length] : ' ';
  }
  return chars.join('');
}

/**
 * Assembles the emblem in `element` over `durationMs`, from the top down, each cell
 * scrambling for a moment before it settles; then lets it breathe and flicker
 * until the element goes. `onComplete` (the latest one given) is called once, when
 * the emblem is whole. Under reduced motion the emblem is drawn whole and still.
 */
export function useLogoReveal(
  element: RefObject<HTMLElement | null>,
  rows: readonly string[],
  durationMs: number,
  onComplete: () => void,
): void {
  const completion = useRef(onComplete);
  completion.current = onComplete;

  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    const plan = planReveal(rows);
    if (prefersReducedMotion()) {
      writeText(el, plan.full);
      completion.current();
      return;
    }

    let flicker: ReturnType<typeof setInterval> | undefined;
    const t0 = clockNow();
    const draw = (now: number): boolean => {
      const f = durationMs > 0 ? min(1, max(0, (now - t0) / durationMs)) : 1;
      if (f >= 1) return true;
      writeText(el, revealText(plan, f, floor(now / GLYPH_PERIOD_MS)));
      return false;
    };
    const finish = () => {
      writeText(el, plan.full);
      el.classList.add('breathe');
      // The whole emblem's light flicker, as the chat screen's head flickers while idle.
      const idle = new HeadFlicker(rows);
      flicker = setInterval(() => writeText(el, idle.tick('idle')), IDLE_FLICKER_MS);
      completion.current();
    };
    // The first frame is drawn before the first paint, so the block has its final
    // size from the start and nothing around it moves when the first glyphs show.
    draw(t0);
    const stop = eachFrame((now) => {
      if (!draw(now)) return false;
      finish();
      return true;
    });

    return () => {
      stop();
      if (flicker !== undefined) clearInterval(flicker);
      el.classList.remove('breathe');
    };
  }, [element, rows, durationMs]);
}
