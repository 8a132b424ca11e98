import { render } from 'preact';
import { useRef } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { GlyphRamp } from '../../page/GlyphRamp';
import { LogoArt } from '../../page/LogoArt';
import { HeadFlicker } from '../../page/HeadAnimator';
import { cellHash, planReveal, revealText, useLogoReveal } from '../../page/LogoReveal';
import { type Mounted, mount } from './mount';
import { preferReducedMotion, type SteppedClock, stopSteppedClock, useSteppedClock } from './steppedClock';

const full = LogoArt.join('\n');
const R = LogoArt.length;

// Where a glyph cell stands at reveal progress f: 'own', 'scramble' or 'blank'.
function stateAt(row: number, column: number, f: number) {
  const p = (0.7 * row) / R + 0.3 * cellHash(row, column);
  if (f >= p) return 'own';
  return f >= p - 0.18 ? 'scramble' : 'blank';
}

describe('cellHash', () => {
  test.each([
    [0, 0, 0.018476251047104597],
    [0, 1, 0.22486433410085738],
    [1, 0, 0.33125386643223464],
  ])('cellHash(%i, %i) is %f', (row, column, value) => {
    expect(cellHash(row, column)).toBe(value);
  });

  test('stays in [0, 1) over the whole emblem and beyond', () => {
    let outside = 0;
    for (let r = 0; r < 200; r++) {
      for (let c = 0; c < 200; c++) {
        const h = cellHash(r, c);
        if (!(h >= 0 && h < 1)) outside++;
      }
    }
    expect(outside).toBe(0);
  });
});

describe('revealText', () => {
  const plan = planReveal(LogoArt);

  test('keeps spaces and line feeds and the length of every row, at any progress', () => {
    for (const f of [0, 0.05, 0.3, 0.5, 0.8, 0.99, 1]) {
      const text = revealText(plan, f, 1234);
      expect(text.split('\n').map((row) => row.length)).toEqual(LogoArt.map((row) => row.length));
      for (let i = 0; i < full.length; i++) if (full[i] === ' ') expect(text[i]).toBe(' ');
    }
  });

  test('shows own glyphs from p on, ramp glyphs during the 0.18 before, nothing earlier', () => {
    const k = 77;
    for (const f of [0, 0.1, 0.45, 0.9]) {
      const rows = revealText(plan, f, k).split('\n');
      LogoArt.forEach((row, r) => {
        for (let c = 0; c < row.length; c++) {
          if (row[c] === ' ') continue;
          const state = stateAt(r, c, f);
          const shown = rows[r][c];
          if (state === 'own') expect(shown).toBe(row[c]);
          else if (state === 'blank') expect(shown).toBe(' ');
          else expect(shown).toBe(GlyphRamp[(k + r + Math.floor(6 * cellHash(r, c))) % 6]);
        }
      });
    }
  });

  test('the whole emblem at f = 1', () => {
    expect(revealText(plan, 1, 5)).toBe(full);
  });
});

describe('the whole emblem\'s idle flicker', () => {
  test('changes one or two glyph cells a tick and restores them at the next', () => {
    const flicker = new HeadFlicker(LogoArt);
    for (let tick = 0; tick < 400; tick++) {
      const text = flicker.tick('idle');
      expect(text).toHaveLength(full.length);
      const differing = [...text].flatMap((ch, i) => (ch === full[i] ? [] : [i]));
      expect(differing.length).toBeLessThanOrEqual(2);
      for (const i of differing) {
        expect(full[i]).not.toMatch(/[ \n]/);
        expect(GlyphRamp).toContain(text[i]);
      }
    }
  });

  test('a cell changed at one tick shows its own glyph again at the next, unless chosen again', () => {
    const flicker = new HeadFlicker(LogoArt);
    const lit = [...full].flatMap((ch, i) => (ch === ' ' || ch === '\n' ? [] : [i]));
    // Tick 1: count 2, cells 0 and 100 of the lit list, glyphs "." (differs from most).
    // Tick 2: count 1, cell 500, glyph ".".
    const script = [0.9, 0 / lit.length, 0, 100.5 / lit.length, 0, 0.1, 500.5 / lit.length, 0];
    const random = () => script.shift()!;
    const first = flicker.tick('idle', random);
    expect(first[lit[0]]).toBe('.');
    expect(first[lit[100]]).toBe('.');
    const second = flicker.tick('idle', random);
    expect(second[lit[0]]).toBe(full[lit[0]]);
    expect(second[lit[100]]).toBe(full[lit[100]]);
    expect(second[lit[500]]).toBe('.');
  });
});

// A bare emblem element driven by the hook, with a callback that can change.
function Emblem({ onComplete, duration = 1600 }: { onComplete: () => void; duration?: number }) {
  const element = useRef<HTMLPreElement>(null);
  useLogoReveal(element, LogoArt, duration, onComplete);
  return <pre class="logo" ref={element} />;
}

describe('useLogoReveal', () => {
  let clock: SteppedClock;
  let page: Mounted | undefined;
  const emblem = () => page!.root.querySelector('pre')!;

  beforeEach(() => {
    clock = useSteppedClock();
    preferReducedMotion(false);
  });
  afterEach(async () => {
    await page?.unmount();
    page = undefined;
    stopSteppedClock();
  });

  test('calls the latest callback once, and a new callback does not restart the reveal', async () => {
    const first = vi.fn();
    const second = vi.fn();
    page = await mount(<Emblem onComplete={first} />);
    await clock.framesTo(800);
    const midway = emblem().textContent;
    await act(() => render(<Emblem onComplete={second} />, page!.root));
    expect(emblem().textContent).toBe(midway);
    await clock.framesTo(1600);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    await clock.framesTo(3000);
    expect(second).toHaveBeenCalledTimes(1);
  });

  test('a new duration restarts the reveal', async () => {
    const done = vi.fn();
    page = await mount(<Emblem onComplete={done} />);
    await clock.framesTo(1000);
    await act(() => render(<Emblem onComplete={done} duration={2000} />, page!.root));
    await clock.framesTo(2900);
    expect(done).not.toHaveBeenCalled();
    await clock.framesTo(3020);
    expect(done).toHaveBeenCalledTimes(1);
  });
});
