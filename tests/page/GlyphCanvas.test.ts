import { describe, expect, test } from 'vitest';
import { GlyphLines } from '../../page/GlyphCanvas';
import { fieldMask } from '../../page/AmbientField';

// The engine repaints a changed canvas whole: a changed cell must lie in one line's
// canvas, and the lines must cover the field exactly, or a glyph is lost or drawn twice.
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
    const metrics = { left, top, cellWidth, lineHeight, baseline: 11, font: '11px monospace' };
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
