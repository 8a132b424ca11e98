import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { GlyphRamp } from '../../page/GlyphRamp';
import { LogoArt } from '../../page/LogoArt';
import { cellHash } from '../../page/LogoReveal';
import { SplashScreen } from '../../page/SplashScreen';
import { type Mounted, mount } from './mount';
import { preferReducedMotion, type SteppedClock, stopSteppedClock, useSteppedClock } from './steppedClock';

const full = LogoArt.join('\n');
const R = LogoArt.length;
const point = (row: number, column: number) => (0.7 * row) / R + 0.3 * cellHash(row, column);

let clock: SteppedClock;
let page: Mounted | undefined;
let onComplete: ReturnType<typeof vi.fn<() => void>>;

const emblem = () => page!.root.querySelector<HTMLPreElement>('pre.logo')!;
const bar = () => page!.root.querySelector<HTMLElement>('[role="progressbar"]')!;
const fill = () => bar().firstElementChild as HTMLElement;
const shownTexts = () => [...page!.root.querySelectorAll('.scramble-text')].map((p) => p.lastElementChild!.textContent);

async function showSplash() {
  onComplete = vi.fn<() => void>();
  page = await mount(<SplashScreen onComplete={onComplete} />);
}

beforeEach(() => {
  clock = useSteppedClock();
});

afterEach(async () => {
  await page?.unmount();
  page = undefined;
  stopSteppedClock();
});

describe('SplashScreen with motion', () => {
  beforeEach(async () => {
    preferReducedMotion(false);
    await showSplash();
  });

  test('draws the emblem block at its final size before the first frame, hidden from assistive technology', () => {
    const rows = emblem().textContent!.split('\n');
    expect(rows.map((row) => row.length)).toEqual(LogoArt.map((row) => row.length));
    expect(emblem().getAttribute('aria-hidden')).toBe('true');
    expect(emblem().classList.contains('breathe')).toBe(false);
  });

  test('assembles cell by cell: spaces stay blank, scrambling cells never blank again, own glyphs from p on', async () => {
    const everScrambled = new Set<number>();
    const faults: string[] = [];
    for (let t = 0; t <= 1600; t += 16) {
      if (t > 0) await clock.frameAt(t);
      const text = emblem().textContent!;
      expect(text).toHaveLength(full.length);
      const f = t / 1600;
      let index = 0;
      LogoArt.forEach((row, r) => {
        for (let c = 0; c < row.length; c++, index++) {
          const shown = text[index];
          const where = `${t} ms, row ${r}, column ${c}`;
          if (row[c] === ' ') {
            if (shown !== ' ') faults.push(`${where}: a space shows ${shown}`);
            continue;
          }
          const p = point(r, c);
          if (f >= p) {
            if (shown !== row[c]) faults.push(`${where}: not its own glyph`);
          } else if (f >= p - 0.18) {
            if (!GlyphRamp.includes(shown) || shown === ' ') faults.push(`${where}: not scrambling`);
            everScrambled.add(index);
          } else if (shown !== ' ' || everScrambled.has(index)) {
            faults.push(`${where}: shown too early`);
          }
        }
        index++;
      });
    }
    expect(faults).toEqual([]);
    expect(emblem().textContent).toBe(full);
  });

  test('cells with p below 0.18 scramble in the very first frame; the first row is whole by 480 ms', async () => {
    await clock.frameAt(16);
    const rows = emblem().textContent!.split('\n');
    const early = [...LogoArt[0]].flatMap((ch, c) => (ch !== ' ' && point(0, c) < 0.18 ? [c] : []));
    expect(early.length).toBeGreaterThan(0);
    for (const c of early) expect(rows[0][c]).not.toBe(' ');
    await clock.framesTo(480);
    expect(emblem().textContent!.split('\n')[0]).toBe(LogoArt[0]);
  });

  test('completes at the first frame at or after 1600 ms, then breathes and flickers', async () => {
    await clock.framesTo(1584);
    expect(emblem().classList.contains('breathe')).toBe(false);
    expect(bar().getAttribute('aria-valuenow')).toBe('60');
    await clock.frameAt(1600);
    expect(emblem().textContent).toBe(full);
    expect(emblem().classList.contains('breathe')).toBe(true);
    expect(bar().getAttribute('aria-valuenow')).toBe('100');
    expect(fill().style.transitionDuration).toBe('2200ms');

    for (let tick = 1; tick <= 50; tick++) {
      await clock.to(1600 + tick * 160);
      const text = emblem().textContent!;
      const differing = [...text].flatMap((ch, i) => (ch === full[i] ? [] : [i]));
      expect(differing.length).toBeLessThanOrEqual(2);
      for (const i of differing) {
        expect(full[i]).not.toMatch(/[ \n]/);
        expect(GlyphRamp).toContain(text[i]);
      }
    }
  });

  test('frames that come late still end the reveal at the first frame after 1600 ms', async () => {
    await clock.frameAt(700);
    expect(emblem().textContent).not.toBe(full);
    await clock.frameAt(2500);
    expect(emblem().textContent).toBe(full);
    expect(emblem().classList.contains('breathe')).toBe(true);
    await clock.to(4699);
    expect(onComplete).not.toHaveBeenCalled();
    await clock.to(4700);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  test('calls onComplete once, 2200 ms after the emblem is whole', async () => {
    await clock.framesTo(1600);
    await clock.to(3799);
    expect(onComplete).not.toHaveBeenCalled();
    await clock.to(3800);
    expect(onComplete).toHaveBeenCalledTimes(1);
    await clock.to(20000);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  test('the name and the label unscramble and read "Velmoran" and "V1.0" in the end', async () => {
    await clock.framesTo(870);
    expect(shownTexts()).toEqual(['', '']);
    await clock.framesTo(2000);
    expect(shownTexts()).toEqual(['Velmoran', 'V1.0']);
    // Every animation frame has stopped: the emblem flickers on its timer alone.
    expect(clock.pendingFrames()).toBe(0);
  });

  test('the load bar reads 0, then 60 from 30 ms on, filling over 1600 ms', async () => {
    expect(bar().getAttribute('aria-valuenow')).toBe('0');
    expect(fill().style.transform).toBe('scaleX(0)');
    await clock.to(29);
    expect(bar().getAttribute('aria-valuenow')).toBe('0');
    await clock.to(30);
    expect(bar().getAttribute('aria-valuenow')).toBe('60');
    expect(fill().style.transform).toBe('scaleX(0.6)');
    expect(fill().style.transitionDuration).toBe('1600ms');
    expect(bar().getAttribute('aria-label')).toBe('Loading');
    expect(bar().getAttribute('aria-valuemin')).toBe('0');
    expect(bar().getAttribute('aria-valuemax')).toBe('100');
  });

  test('removed before it completes: no onComplete, no frame, no timer, no breathe', async () => {
    await clock.framesTo(1600);
    await clock.to(3000);
    const el = emblem();
    await page!.unmount();
    page = undefined;
    expect(el.classList.contains('breathe')).toBe(false);
    expect(clock.pendingFrames()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    await clock.to(10000);
    expect(onComplete).not.toHaveBeenCalled();
  });

  test('removed while the emblem assembles: nothing is left running', async () => {
    await clock.framesTo(500);
    await page!.unmount();
    page = undefined;
    expect(clock.pendingFrames()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('SplashScreen with reduced motion', () => {
  beforeEach(async () => {
    preferReducedMotion(true);
    await showSplash();
  });

  test('draws the emblem and both texts whole and still, and requests no frame', async () => {
    expect(emblem().textContent).toBe(full);
    expect(emblem().classList.contains('breathe')).toBe(false);
    expect(shownTexts()).toEqual(['Velmoran', 'V1.0']);
    expect(clock.pendingFrames()).toBe(0);
    await clock.to(2000);
    expect(emblem().textContent).toBe(full);
  });

  test('the bar fills from empty to full over 2200 ms from 30 ms, and the splash completes at 2200 ms', async () => {
    expect(bar().getAttribute('aria-valuenow')).toBe('0');
    await clock.to(30);
    expect(bar().getAttribute('aria-valuenow')).toBe('100');
    expect(fill().style.transitionDuration).toBe('2200ms');
    await clock.to(2199);
    expect(onComplete).not.toHaveBeenCalled();
    await clock.to(2200);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });
});
