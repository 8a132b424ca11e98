import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { AssistantMode } from '../../page/demoReply';
import { GlyphRamp } from '../../page/GlyphRamp';
import { HeadAnimator, HeadFlicker, type HeadSize } from '../../page/HeadAnimator';
import { LogoArt } from '../../page/LogoArt';
import { type Mounted, mount } from './mount';
import { preferReducedMotion, type SteppedClock, stopSteppedClock, useSteppedClock } from './steppedClock';

const base = LogoArt.join('\n');
const rowStarts = LogoArt.map((_, r) => LogoArt.slice(0, r).reduce((sum, row) => sum + row.length + 1, 0));
const rowOf = (index: number) => rowStarts.filter((start) => start <= index).length - 1;

/** Indices where `text` differs from the emblem, each checked to be a glyph cell turned into a ramp glyph. */
function changedCells(text: string): number[] {
  expect(text).toHaveLength(base.length);
  const changed: number[] = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === base[i]) continue;
    expect(base[i]).not.toMatch(/[ \n]/);
    expect(GlyphRamp).toContain(text[i]);
    changed.push(i);
  }
  return changed;
}

describe('HeadFlicker', () => {
  test.each([
    [0, [0, 0]],
    [1, [0, 1]],
    [2, [0, 2]],
    [5, [0, 5]],
    [6, [1, 6]],
    [59, [54, 59]],
    [63, [58, 59]],
  ])('the band at phase %i covers rows %j (end excluded)', (phase, rows) => {
    expect(new HeadFlicker(LogoArt).bandRows(phase)).toEqual(rows);
  });

  test('thinking sweeps the band down the emblem, 64 ticks a cycle, altering only its five rows', () => {
    const head = new HeadFlicker(LogoArt);
    for (let tick = 1; tick <= 64 * 2; tick++) {
      const text = head.tick('thinking');
      expect(head.phase).toBe(tick % 64);
      const [from, to] = head.bandRows(head.phase);
      for (const i of changedCells(text)) {
        expect(rowOf(i)).toBeGreaterThanOrEqual(from);
        expect(rowOf(i)).toBeLessThan(to);
      }
      if (head.phase === 0) expect(text).toBe(base);
    }
  });

  test('alters about half the glyph cells of the band', () => {
    const head = new HeadFlicker(LogoArt);
    let changed = 0;
    let cells = 0;
    for (let tick = 0; tick < 64 * 5; tick++) {
      changed += changedCells(head.tick('thinking')).length;
      const [from, to] = head.bandRows(head.phase);
      for (let r = from; r < to; r++) cells += LogoArt[r].replace(/ /g, '').length;
    }
    // A changed cell may draw its own glyph again (1 in 6), so about 5/12 show as changed.
    expect(changed / cells).toBeGreaterThan(0.35);
    expect(changed / cells).toBeLessThan(0.49);
  });

  test('the phase advances only while thinking, and resumes where it stopped', () => {
    const head = new HeadFlicker(LogoArt);
    for (let tick = 0; tick < 30; tick++) head.tick('thinking');
    expect(head.phase).toBe(30);
    for (let tick = 0; tick < 20; tick++) head.tick(tick % 2 ? 'idle' : 'speaking');
    expect(head.phase).toBe(30);
    head.tick('thinking');
    expect(head.phase).toBe(31);
  });

  test.each([
    ['idle', 1, 2],
    ['speaking', 6, 9],
  ] as const)('while %s each tick swaps %i to %i picks, so at most that many cells differ', (mode, least, most) => {
    const head = new HeadFlicker(LogoArt);
    const picks = new Set<number>();
    for (let tick = 0; tick < 500; tick++) {
      const random = vi.spyOn(Math, 'random');
      const text = head.tick(mode);
      // The first draw chooses the count; then each pick draws a cell and a glyph.
      picks.add((random.mock.calls.length - 1) / 2);
      random.mockRestore();
      expect(changedCells(text).length).toBeLessThanOrEqual(most);
    }
    expect([...picks].sort((a, b) => a - b)).toEqual([...Array(most - least + 1).keys()].map((k) => k + least));
  });

  test('switching from thinking to speaking restores the whole band at the next tick', () => {
    const head = new HeadFlicker(LogoArt);
    let text = '';
    for (let tick = 0; tick < 20; tick++) text = head.tick('thinking');
    expect(changedCells(text).length).toBeGreaterThan(9);
    const random = vi.spyOn(Math, 'random').mockReturnValue(0.999);
    // Every pick lands on the same cell near the point: only that cell can differ.
    text = head.tick('speaking');
    random.mockRestore();
    expect(changedCells(text).length).toBeLessThanOrEqual(1);
  });
});

describe('HeadAnimator', () => {
  let clock: SteppedClock;
  let page: Mounted | undefined;
  const head = () => page!.root.querySelector<HTMLPreElement>('pre')!;
  const show = (mode: AssistantMode, size: HeadSize = 'large') =>
    act(() => render(<HeadAnimator mode={mode} size={size} />, page!.root));

  beforeEach(() => {
    clock = useSteppedClock();
  });
  afterEach(async () => {
    await page?.unmount();
    page = undefined;
    stopSteppedClock();
  });

  test('shows the emblem at once, breathing, hidden from assistive technology, at the large size', async () => {
    preferReducedMotion(false);
    page = await mount(<HeadAnimator mode="idle" size="large" />);
    expect(head().textContent).toBe(base);
    expect([...head().classList].sort()).toEqual(['breathe', 'head', 'logo']);
    expect(head().getAttribute('aria-hidden')).toBe('true');
    // In the chat screen's design pixels: 6px and 6.75px at the design size.
    expect(head().style.fontSize).toBe('calc(6 * var(--chat-px, 1px))');
    expect(head().style.lineHeight).toBe('calc(6.75 * var(--chat-px, 1px))');
  });

  test('ticks every 90 ms and follows the mode at the next tick', async () => {
    preferReducedMotion(false);
    page = await mount(<HeadAnimator mode="idle" size="large" />);
    await clock.to(89);
    expect(head().textContent).toBe(base);
    for (let tick = 1; tick <= 30; tick++) {
      await clock.to(tick * 90);
      expect(changedCells(head().textContent!).length).toBeLessThanOrEqual(2);
    }
    await show('thinking');
    expect(head().classList.contains('head-thinking')).toBe(true);
    // Ticks 1 to 5 of the sweep: the band grows from the top row.
    for (let phase = 1; phase <= 5; phase++) {
      await clock.to((30 + phase) * 90);
      for (const i of changedCells(head().textContent!)) expect(rowOf(i)).toBeLessThan(phase);
    }
    await show('speaking');
    expect(head().classList.contains('head-thinking')).toBe(false);
    await clock.to(36 * 90);
    expect(changedCells(head().textContent!).length).toBeLessThanOrEqual(9);
  });

  test('a change of size keeps the glyphs and the timer, and only changes the glyph size', async () => {
    preferReducedMotion(false);
    page = await mount(<HeadAnimator mode="speaking" size="large" />);
    await clock.to(450);
    const before = head().textContent;
    const element = head();
    await show('speaking', 'compact');
    expect(head()).toBe(element);
    expect(head().textContent).toBe(before);
    expect(head().classList.contains('breathe')).toBe(true);
    expect(head().style.fontSize).toBe('calc(3.5 * var(--head-compact-px, 1px))');
    expect(head().style.lineHeight).toBe('calc(4 * var(--head-compact-px, 1px))');
    expect(vi.getTimerCount()).toBe(1);
    await clock.to(540);
    expect(head().textContent).not.toBe(before);
  });

  test('with reduced motion the emblem stays still, without breathe or timer, while head-thinking follows the mode', async () => {
    preferReducedMotion(true);
    page = await mount(<HeadAnimator mode="thinking" size="large" />);
    expect(head().textContent).toBe(base);
    expect(head().classList.contains('breathe')).toBe(false);
    expect(head().classList.contains('head-thinking')).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    await show('idle');
    expect(head().classList.contains('head-thinking')).toBe(false);
    await clock.to(5000);
    expect(head().textContent).toBe(base);
  });

  test('removed, it stops ticking and drops breathe', async () => {
    preferReducedMotion(false);
    page = await mount(<HeadAnimator mode="thinking" size="large" />);
    await clock.to(900);
    const element = head();
    await page.unmount();
    page = undefined;
    expect(vi.getTimerCount()).toBe(0);
    expect(element.classList.contains('breathe')).toBe(false);
  });
});
