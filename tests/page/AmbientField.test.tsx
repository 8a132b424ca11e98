import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AmbientField, cellsPerTick, FieldGrid, fieldGrid, fieldMask, hiddenByMask, newCell } from '../../page/AmbientField';
import { type Mounted, mount } from './mount';
import {
  preferReducedMotion,
  type SteppedClock,
  StandInResizeObserver,
  standInResizeObserver,
  stopSteppedClock,
  useSteppedClock,
} from './steppedClock';

describe('field arithmetic', () => {
  test('a 974 x 638 panel with 6.6 px cells and 14 px lines has 148 x 46 cells, 27 redrawn a tick', () => {
    expect(fieldGrid(974, 638, 6.6, 14)).toEqual({ columns: 148, rows: 46 });
    expect(cellsPerTick(148 * 46)).toBe(27);
  });

  test.each([
    [10, 10, 7, 14, { columns: 2, rows: 1 }],
    [0, 500, 7, 14, { columns: 0, rows: 36 }],
    [974, 638, 0, 14, { columns: 148, rows: 46 }],
    [974, 638, Number.NaN, Number.NaN, { columns: 148, rows: 46 }],
    [974, 638, 6.6, 0, { columns: 148, rows: 46 }],
  ])('%f x %f px with %f px cells and %f px lines', (w, h, cw, lh, grid) => {
    expect(fieldGrid(w, h, cw, lh)).toEqual(grid);
  });

  test('fewer than 250 cells still get one redrawn a tick; none when there are none', () => {
    expect(cellsPerTick(1)).toBe(1);
    expect(cellsPerTick(249)).toBe(1);
    expect(cellsPerTick(250)).toBe(1);
    expect(cellsPerTick(500)).toBe(2);
    expect(cellsPerTick(0)).toBe(0);
  });

  test('about 9% of new cells hold one of ".:+*", spread evenly', () => {
    const counts = new Map<string, number>();
    for (let i = 0; i < 100_000; i++) {
      const cell = newCell();
      counts.set(cell, (counts.get(cell) ?? 0) + 1);
    }
    expect([...counts.keys()].sort().join('')).toBe(' *+.:');
    const glyphs = 100_000 - counts.get(' ')!;
    expect(glyphs / 100_000).toBeGreaterThan(0.08);
    expect(glyphs / 100_000).toBeLessThan(0.1);
    for (const g of '.:+*') expect(counts.get(g)! / glyphs).toBeGreaterThan(0.2);
  });

  test('a grid draws its rows joined by line feeds, and a tick changes at most k cells', () => {
    const grid = new FieldGrid(148, 46);
    const element = document.createElement('pre');
    const redraw = grid.drawInto(element);
    const text = grid.text();
    expect(element.textContent).toBe(text);
    expect(text.split('\n')).toHaveLength(46);
    expect(text.split('\n').every((row) => row.length === 148 && /^[ .:+*]+$/.test(row))).toBe(true);
    grid.tick();
    redraw();
    const after = grid.text();
    expect(element.textContent).toBe(after);
    const changed = [...after].filter((ch, i) => ch !== text[i]).length;
    expect(changed).toBeLessThanOrEqual(27);
    expect([...after].filter((ch) => ch === '\n')).toHaveLength(45);
  });

  test.each([
    // A 1000 x 600 field: the fade is clear within 210 x 115.5 px of (500, 270).
    ['a cell at the centre', 496, 263, true],
    ['a cell just inside the clear middle', 500 + 200, 270 - 7, true],
    ['a cell reaching past it', 500 + 205, 270 - 7, false],
    ['a cell in a corner', 0, 0, false],
  ])('%s: whether the fade hides it', (_, left, top, hidden) => {
    expect(hiddenByMask(fieldMask(1000, 600), left, top, 6.6, 14)).toBe(hidden);
  });

  test('no rows draw an empty text, and ticks on it change nothing', () => {
    const grid = new FieldGrid(0, 0);
    grid.tick();
    expect(grid.text()).toBe('');
  });
});

describe('AmbientField', () => {
  let clock: SteppedClock;
  let page: Mounted | undefined;
  let parentSize = { width: 974, height: 638 };
  let probeWidth = 0;
  const field = () => page!.root.querySelector<HTMLPreElement>('pre.ascii-field')!;
  const rows = () => field().textContent!.split('\n');

  beforeEach(() => {
    clock = useSteppedClock();
    standInResizeObserver();
    parentSize = { width: 974, height: 638 };
    probeWidth = 0;
    // The panel (the root here) has the size a test gives it; the probe its width.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const isPanel = this.firstElementChild?.classList.contains('ascii-field');
      const isProbe = this.tagName === 'SPAN' && this.textContent === '0000000000';
      const size = isPanel ? parentSize : isProbe ? { width: probeWidth, height: 14 } : { width: 0, height: 0 };
      return { x: 0, y: 0, top: 0, left: 0, right: size.width, bottom: size.height, ...size, toJSON() {} } as DOMRect;
    });
  });
  afterEach(async () => {
    await page?.unmount();
    page = undefined;
    stopSteppedClock();
  });

  async function showField() {
    page = await mount(<AmbientField />);
  }

  test('covers its parent: 148 x 46 cells for 974 x 638 px when the probe measures nothing', async () => {
    preferReducedMotion(false);
    await showField();
    expect(rows()).toHaveLength(46);
    expect(rows().every((row) => row.length === 148)).toBe(true);
    expect(field().getAttribute('aria-hidden')).toBe('true');
    expect(field().style.pointerEvents).toBe('none');
    expect(field().style.position).toBe('absolute');
    expect(StandInResizeObserver.all[0].observed).toEqual([page!.root]);
  });

  test('measures its cells with the probe of ten zeros', async () => {
    preferReducedMotion(false);
    probeWidth = 70;
    await showField();
    expect(rows()).toHaveLength(46);
    expect(rows()[0]).toHaveLength(140);
    // The probe is gone: the field holds its rows alone, one block each.
    expect(field().textContent).not.toContain('0');
    expect(field().children).toHaveLength(46);
  });

  test('redraws 27 cells at most every 140 ms, and only ever shows spaces and ".:+*"', async () => {
    preferReducedMotion(false);
    await showField();
    let before = field().textContent!;
    for (let tick = 1; tick <= 20; tick++) {
      await clock.to(tick * 140);
      const after = field().textContent!;
      expect(after).toMatch(/^[ .:+*\n]+$/);
      expect([...after].filter((ch, i) => ch !== before[i]).length).toBeLessThanOrEqual(27);
      before = after;
    }
    const glyphs = before.replace(/[ \n]/g, '').length / (148 * 46);
    expect(glyphs).toBeGreaterThan(0.06);
    expect(glyphs).toBeLessThan(0.12);
  });

  test('a tiny field still changes, one cell a tick', async () => {
    preferReducedMotion(false);
    parentSize = { width: 20, height: 30 }; // 4 x 3 cells
    await showField();
    expect(rows()).toEqual([expect.any(String), expect.any(String), expect.any(String)]);
    expect(rows().every((row) => row.length === 4)).toBe(true);
    const random = vi.spyOn(Math, 'random').mockReturnValueOnce(0).mockReturnValueOnce(0).mockReturnValueOnce(0.99);
    await clock.to(140);
    random.mockRestore();
    // The tick picked cell 0 (r = 0) and made it a glyph (r = 0 < 0.09), the fourth (r' = 0.99).
    expect(rows()[0][0]).toBe('*');
  });

  test('every resize lays out a fresh field sized to the new parent', async () => {
    preferReducedMotion(false);
    await showField();
    parentSize = { width: 400, height: 300 };
    await StandInResizeObserver.all[0].report();
    expect(rows()).toHaveLength(Math.ceil(300 / 14));
    expect(rows()[0]).toHaveLength(Math.ceil(400 / 6.6));
    parentSize = { width: 0, height: 300 };
    await StandInResizeObserver.all[0].report();
    expect(field().textContent).toBe('\n'.repeat(Math.ceil(300 / 14) - 1));
    await clock.to(140 * 3);
    expect(field().textContent).toBe('\n'.repeat(Math.ceil(300 / 14) - 1));
  });

  test('with reduced motion it never changes between resizes, but a resize draws a new field', async () => {
    preferReducedMotion(true);
    await showField();
    const first = field().textContent;
    expect(vi.getTimerCount()).toBe(0);
    await clock.to(5000);
    expect(field().textContent).toBe(first);
    await StandInResizeObserver.all[0].report();
    expect(rows()).toHaveLength(46);
    expect(field().textContent).not.toBe(first);
  });

  test('removed, it stops its timer and its observer', async () => {
    preferReducedMotion(false);
    await showField();
    const observer = StandInResizeObserver.all[0];
    await page!.unmount();
    page = undefined;
    expect(vi.getTimerCount()).toBe(0);
    expect(observer.disconnected).toBe(true);
  });

  test('without a parent element it draws nothing and starts nothing', async () => {
    preferReducedMotion(false);
    const fragment = document.createDocumentFragment();
    render(<AmbientField />, fragment);
    expect(fragment.querySelector('pre')!.textContent).toBe('');
    expect(StandInResizeObserver.all).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
    render(null, fragment);
  });
});
