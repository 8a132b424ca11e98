import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CELLS_PER_FRAME, drawInFrame, fitFont, GlyphLayer, GlyphLines, maskAlpha, pixelScale, repaintsLargeBox } from '../../page/GlyphCanvas';
import { fieldMask } from '../../page/AmbientField';
import { type SteppedClock, stopSteppedClock, useSteppedClock } from './steppedClock';

// A changed cell is redrawn in its own line's canvas: every cell must lie in one line,
// and the lines must cover the field exactly, or a glyph is lost or drawn twice.
describe('the field cut into lines', () => {
  test.each([
    // width, height, scale, left, top, line height: fractional places, lines and scales
    [974, 638, 1, 25, 57, 14],
    [1390.4, 942.6, 1, 25.3, 56.7, 14],
    [1390.4, 942.6, 1, 25.3, 56.7, 13.6],
    [700.25, 380.5, 2, 12.25, 40.75, 6.75],
    [100, 20, 1.5, 0.5, 0.5, 14],
  ])('%f x %f at scale %f: every cell in exactly one line, lines meeting without gaps', (width, height, scale, left, top, lineHeight) => {
    const cellWidth = 6.6;
    const [columns, rows] = [Math.ceil(width / cellWidth), Math.ceil(height / lineHeight)];
    const lines = new GlyphLines();
    const metrics = { left, top, cellWidth, rowHeight: lineHeight, baseline: 11, font: '11px monospace' };
    lines.resize(width, height, rows, scale, metrics, '#fff', fieldMask(width, height));
    expect(lines.lines).toHaveLength(rows);

    // In device pixels, each line starts where the one before it ends; the last ends
    // at the field's bottom edge.
    let y = 0;
    for (let r = 0; r < rows; r++) {
      const h = parseFloat(lines.lines[r].canvas.style.height) * scale;
      expect(parseFloat(lines.lines[r].canvas.style.width)).toBe(width);
      // A cell's box, in the field's device pixels, lies inside its line: only the last
      // row may reach past the field's edge, which clips it.
      for (let c = 0; c < columns; c++) {
        const [, y0, , y1] = lines.lines[r].cellBox(r, c);
        expect(y0).toBeCloseTo(y, 6);
        if (r < rows - 1) expect(y1).toBeCloseTo(y + h, 6);
      }
      y += h;
    }
    expect(y).toBeCloseTo(Math.round(height * scale), 6);
  });
});

// A repaint with more than ten boxes, or boxes covering a quarter of the box around
// them, is painted as that one box: beside the emblem's, a few cells make it large. So
// a tick's changed cells are drawn in the engine's next frame, each in its own line, at
// most CELLS_PER_FRAME at once and none in a frame the emblem repaints, and the rest a
// frame later; a new layout drops what was waiting.
describe('a tick of the field redrawn a few cells per frame', () => {
  let clock: SteppedClock;
  beforeEach(() => {
    clock = useSteppedClock();
  });
  afterEach(stopSteppedClock);

  function field() {
    const drawn: [number, (readonly [number, number])[]][] = [];
    const lines = new GlyphLines();
    vi.spyOn(GlyphLayer.prototype, 'drawCells').mockImplementation(function (this: GlyphLayer, _, cells) {
      drawn.push([lines.lines.indexOf(this), [...cells]]);
    });
    const metrics = { left: 0, top: 100, cellWidth: 6.6, rowHeight: 14, baseline: 11, font: '11px monospace' };
    const layOut = () => lines.resize(1400, 700, 50, 1, metrics, '#fff', fieldMask(1400, 700));
    layOut();
    return { drawn, lines, layOut };
  }

  test('each changed cell once, in its line, a few per frame, none of the old layout after a new one', async () => {
    const { drawn, lines, layOut } = field();
    // Two cells on each of 6 lines, from two ticks before the frame.
    const cells = Array.from({ length: 6 }, (_, i) => [[i * 4, 3], [i * 4, 150]] as const).flat();
    lines.drawCells([], cells.slice(0, 5));
    await clock.to(50);
    lines.drawCells([], cells.slice(5));
    expect(drawn).toHaveLength(0);
    await clock.frame();
    expect(drawn).toHaveLength(CELLS_PER_FRAME);
    await clock.frame();
    expect(drawn).toEqual(cells.map((cell) => [cell[0], [cell]]));
    expect(clock.pendingFrames()).toBe(0);

    drawn.length = 0;
    lines.drawCells([], cells);
    await clock.frame();
    layOut();
    await clock.frame();
    expect(drawn).toHaveLength(CELLS_PER_FRAME);
  });

  test('in a frame the emblem repaints, the cells wait for the next, whichever ticked first', async () => {
    const { drawn, lines } = field();
    lines.drawCells([], [[0, 5], [30, 5]]);
    drawInFrame(repaintsLargeBox, true);
    await clock.frame();
    expect(drawn).toEqual([]);
    await clock.frame();
    expect(drawn.map(([line]) => line)).toEqual([0, 30]);
  });
});

// The field's fade as each glyph takes it: nothing in the clear middle, all at and past
// the ellipse's edge, rising evenly between.
describe('the fade a glyph takes', () => {
  const mask = fieldMask(1000, 600);
  test.each([
    ['the centre', 500, 270, 0],
    ['inside the clear middle', 500 + 0.3 * 600, 270, 0],
    ['half way out', 500 + (0.35 + 0.65 / 2) * 600, 270, 0.5],
    ['on the edge', 500, 270 + 0.55 * 600, 1],
    ['a corner', 0, 600, 1],
  ])('%s', (_, x, y, alpha) => {
    expect(maskAlpha(mask, x, y)).toBeCloseTo(alpha, 9);
  });
});

// A glyph wider than its cell would reach into its neighbour: the canvas font shrinks
// until it fits; a narrower one is left as it is, and centred in its cell.
describe('the canvas font fitted to the cells', () => {
  test.each([
    ['6px "Roboto Mono", monospace', 4, 4, '6px "Roboto Mono", monospace'],
    ['6px "Roboto Mono", monospace', 3.6, 4, '6px "Roboto Mono", monospace'],
    ['6px "Roboto Mono", monospace', 5, 4, '4.8px "Roboto Mono", monospace'],
    ['11px monospace', 6.6, 6.6, '11px monospace'],
    ['11px monospace', 8.8, 6.6, '8.25px monospace'],
    ['6px monospace', Number.NaN, 4, '6px monospace'],
    ['6px monospace', 5, 0, '6px monospace'],
  ])('%s, %f wide, in cells %f wide: %s', (font, advance, cellWidth, fitted) => {
    expect(fitFont(font, advance, cellWidth)).toBe(fitted);
  });
});

// Device pixels per CSS pixel: an engine that zooms the page for the desktop's text
// scaling without counting it in the ratio shows the zoom as a page narrower than
// its window.
describe('device pixels per CSS pixel', () => {
  test.each([
    // ratio, window width, page width, zoom counted in the ratio, scale
    [1, 1440, 1440, false, 1],
    [1, 1440, 1152, false, 1.25],
    [1, 1366, 910.6666666666666, false, 1.5],
    [2, 1440, 1152, false, 2.5],
    [1.25, 1440, 1440, false, 1.25],
    [1.25, 1440, 1152, true, 1.25],
    [1.5, 0, 960, false, 1.5],
    [0, 1440, 1440, false, 1],
    [1, 1440, 0, false, 1],
  ])('ratio %f, window %f, page %f, counted %s: %f', (ratio, windowWidth, pageWidth, counted, scale) => {
    expect(pixelScale(ratio, windowWidth, pageWidth, counted)).toBeCloseTo(scale, 9);
  });
});
