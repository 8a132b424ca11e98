import { describe, expect, test } from 'vitest';
import { GlyphTiles } from '../../page/GlyphCanvas';
import { fieldMask } from '../../page/AmbientField';

// The engine repaints a changed canvas whole: a changed cell must lie in one tile,
// and the tiles must cover the field exactly, or a glyph is lost or drawn twice.
describe('the field cut into tiles', () => {
  test.each([
    // width, height, scale, left, top: fractional places and a scale of 2 included
    [974, 638, 1, 25, 57],
    [1390.4, 942.6, 1, 25.3, 56.7],
    [700.25, 380.5, 2, 12.25, 40.75],
    [100, 20, 1.5, 0.5, 0.5],
  ])('%f x %f at scale %f: every cell in exactly one tile, tiles meeting without gaps', (width, height, scale, left, top) => {
    const [cellWidth, lineHeight] = [6.6, 14];
    const grid = { columns: Math.ceil(width / cellWidth), rows: Math.ceil(height / lineHeight) };
    const tiles = new GlyphTiles(24);
    const metrics = { left, top, cellWidth, lineHeight, baseline: 11, font: '11px monospace' };
    tiles.resize(width, height, grid, scale, metrics, '#fff', fieldMask(width, height));
    const across = tiles.tiles.length / grid.rows;
    expect(across).toBe(Math.ceil(grid.columns / 24));

    // In device pixels, each tile starts where the one before it ends.
    const box = (i: number) => {
      const style = tiles.tiles[i].canvas.style;
      const [x, y, w, h] = [style.left, style.top, style.width, style.height].map((v) => parseFloat(v) * scale);
      return { x, y, w, h };
    };
    for (let r = 0; r < grid.rows; r++) {
      for (let i = 0; i < across; i++) {
        const { x, y, w, h } = box(r * across + i);
        expect(x).toBeCloseTo(i === 0 ? 0 : box(r * across + i - 1).x + box(r * across + i - 1).w, 6);
        expect(y).toBeCloseTo(r === 0 ? 0 : box((r - 1) * across + i).y + box((r - 1) * across + i).h, 6);
        if (i === across - 1) expect(x + w).toBeCloseTo(Math.round(width * scale), 6);
        if (r === grid.rows - 1) expect(y + h).toBeCloseTo(Math.round(height * scale), 6);
      }
    }

    // A cell's box, in the field's device pixels, lies inside its tile's box.
    for (let r = 0; r < grid.rows; r++) {
      for (let c = 0; c < grid.columns; c++) {
        const i = r * across + Math.min(across - 1, Math.floor(c / 24));
        const { x, y, w, h } = box(i);
        const [x0, y0, x1, y1] = tiles.tiles[i].cellBox(r, c);
        expect(x0).toBeGreaterThanOrEqual(x - 1e-6);
        expect(y0).toBeGreaterThanOrEqual(y - 1e-6);
        // Only the last row and column may reach past the field's edge, which clips them.
        expect(x0).toBeLessThan(x + w);
        expect(y0).toBeLessThan(y + h);
        if (Math.floor(c / 24) < across - 1) expect(x1).toBeLessThanOrEqual(x + w + 1e-6);
        if (r < grid.rows - 1) expect(y1).toBeLessThanOrEqual(y + h + 1e-6);
      }
    }
  });
});
