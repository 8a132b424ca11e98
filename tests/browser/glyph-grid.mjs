// Whether a picture of glyphs keeps its cell grid: each cell of the grid shows ink
// exactly where the text has a glyph. A grid drawn at the wrong scale (narrower or
// wider than its box), glyphs that reach into the next cell, or cells lit outside the
// shape all show as cells that disagree with the text.
import { execFileSync } from 'node:child_process';

// A PNG as raw RGB bytes, decoded by ImageMagick: { width, height, bytes }.
export function decodePng(png) {
  const size = execFileSync('identify', ['-format', '%w %h', 'png:-'], { input: png, encoding: 'utf8' });
  const [width, height] = size.trim().split(' ').map(Number);
  const bytes = execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], { input: png, maxBuffer: 256 * 1024 * 1024 });
  return { width, height, bytes };
}

// A cell of unknown content, left unchecked.
const UNKNOWN = '\0';

/**
 * The text read before and after a picture was taken, with the cells that changed in
 * between marked unknown: a picture of a live page lies somewhere between the two.
 */
export function steadyRows(before, after) {
  return before.map((row, r) => [...row].map((glyph, c) => (after[r]?.[c] === glyph ? glyph : UNKNOWN)).join(''));
}

/**
 * The cells of `rows` (the text: a glyph, a space or unknown per cell) that disagree with the
 * picture. `grid` places the text in the picture's pixels: { left, top, cellWidth,
 * lineHeight }. A cell shows ink when some pixel of its middle is brighter than
 * `background` by more than `threshold` in any channel; the middle leaves off a
 * share `inset.x` of the cell's width on its left and right, `inset.y` of its height
 * above and below (a glyph's ink reaches close to the ends of its line). Where the
 * grid's place is known only to a pixel or so (a picture cut at whole pixels of a
 * page at a fractional scale), `slack` pixels of shift each way are tried, and the
 * best fit counts: the cells' size stays the layout's. Returns
 * [{ row, column, glyph, level }], `level` being how far the brightest pixel of the
 * middle stands over the background.
 */
export function gridMismatches(picture, grid, rows, { background, threshold, inset = { x: 0.25, y: 0.05 }, slack = 0 }) {
  let best = null;
  for (let dy = -slack; dy <= slack; dy += 0.25) {
    for (let dx = -slack; dx <= slack; dx += 0.25) {
      const wrong = mismatchesAt(picture, { ...grid, left: grid.left + dx, top: grid.top + dy }, rows, background, threshold, inset);
      if (!best || wrong.length < best.length) best = wrong;
    }
  }
  return best;
}

function mismatchesAt({ width, height, bytes }, grid, rows, background, threshold, inset) {
  const wrong = [];
  rows.forEach((text, row) => {
    for (let column = 0; column < text.length; column++) {
      const x0 = grid.left + (column + inset.x) * grid.cellWidth;
      const x1 = grid.left + (column + 1 - inset.x) * grid.cellWidth;
      const y0 = grid.top + (row + inset.y) * grid.lineHeight;
      const y1 = grid.top + (row + 1 - inset.y) * grid.lineHeight;
      // The brightest pixel whose centre lies in the middle, over the background.
      let level = 0;
      for (let y = Math.max(0, Math.ceil(y0 - 0.5)); y <= Math.min(height - 1, Math.floor(y1 - 0.5)); y++) {
        for (let x = Math.max(0, Math.ceil(x0 - 0.5)); x <= Math.min(width - 1, Math.floor(x1 - 0.5)); x++) {
          const i = (y * width + x) * 3;
          level = Math.max(level, bytes[i] - background, bytes[i + 1] - background, bytes[i + 2] - background);
        }
      }
      if (text[column] === UNKNOWN) continue;
      if (level > threshold !== (text[column] !== ' ')) wrong.push({ row, column, glyph: text[column], level });
    }
  });
  return wrong;
}
