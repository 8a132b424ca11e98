import { describe, expect, test } from 'vitest';
import { GlyphRamp } from '../../page/GlyphRamp';
import { LogoArt } from '../../page/LogoArt';

// The emblem's form, row by row (rows numbered from 1).
const lengths = [
  61, 62, 64, 66, 68, 69, 72, 73, 74, 75, 76, 77, 77, 77, 78, 78, 77, 76, 76, 75, 73, 76, 76, 75, 75, 74, 73, 73, 73, 73,
  72, 71, 71, 69, 68, 67, 66, 66, 65, 64, 63, 61, 61, 60, 58, 56, 55, 54, 52, 52, 52, 49, 48, 47, 44, 43, 42, 41, 40,
];
const glyphs = [
  4, 6, 8, 10, 14, 12, 16, 16, 16, 18, 20, 22, 26, 28, 44, 56, 56, 52, 56, 42, 44, 34, 42, 48, 56, 60, 56, 56, 56, 54, 50,
  52, 56, 46, 48, 46, 40, 48, 38, 38, 34, 32, 34, 38, 34, 30, 32, 16, 16, 22, 24, 20, 18, 16, 8, 8, 6, 4, 2,
];
const centreGaps: Record<number, number> = {
  1: 40, 2: 40, 3: 42, 4: 44, 5: 44, 6: 48, 7: 50, 8: 52, 9: 54, 10: 54, 11: 54, 12: 54, 13: 50, 14: 48,
  15: 22, 16: 18, 17: 10, 18: 8, 19: 10, 20: 8, 21: 4, 22: 2, 48: 12,
};

interface Run {
  start: number; // 0-based column
  length: number;
}

// Runs of blanks between a row's first and last glyph.
function innerBlankRuns(row: string): Run[] {
  return [...row.trimStart().matchAll(/ +/g)].map((m) => ({
    start: row.length - row.trimStart().length + m.index!,
    length: m[0].length,
  }));
}

const isCentre = (run: Run) => run.start <= 38 && run.start + run.length - 1 >= 39;

describe('LogoArt', () => {
  test('has 59 rows whose joined text has 59 lines and 3,907 characters', () => {
    expect(LogoArt).toHaveLength(59);
    const text = LogoArt.join('\n');
    expect(text.split('\n')).toHaveLength(59);
    expect(text).toHaveLength(3907);
  });

  test('rows have their lengths and glyph counts, no trailing spaces and only the ramp', () => {
    expect(LogoArt.map((row) => row.length)).toEqual(lengths);
    expect(LogoArt.map((row) => row.replace(/ /g, '').length)).toEqual(glyphs);
    for (const row of LogoArt) {
      expect(row).toMatch(/^ *[.:+*#@]([ .:+*#@]*[.:+*#@])?$/);
    }
    const used = new Set(LogoArt.join('').replace(/ /g, ''));
    expect([...used].sort().join('')).toBe([...GlyphRamp].sort().join(''));
  });

  test('holds 3,849 cells: 1,884 glyphs in the fixed frequencies and 1,965 spaces', () => {
    const cells = LogoArt.join('');
    expect(cells).toHaveLength(3849);
    const count = (ch: string) => cells.split(ch).length - 1;
    expect(count(' ')).toBe(1965);
    expect(Object.fromEntries([...GlyphRamp].map((g) => [g, count(g)]))).toEqual({
      '.': 144,
      ':': 382,
      '+': 382,
      '*': 440,
      '#': 242,
      '@': 294,
    });
  });

  test('is its own mirror image about the line between columns 39 and 40', () => {
    for (const row of LogoArt) {
      const padded = row.padEnd(78, ' ');
      expect([...padded].reverse().join('')).toBe(padded);
      // A row of length L starts with 78 - L spaces.
      expect(row.length - row.trimStart().length).toBe(78 - row.length);
    }
  });

  test('rows 1 to 14 are two unbroken prongs with the given gap between them', () => {
    for (let n = 1; n <= 14; n++) {
      const runs = innerBlankRuns(LogoArt[n - 1]);
      expect(runs, `row ${n}`).toEqual([{ start: 39 - centreGaps[n] / 2, length: centreGaps[n] }]);
    }
  });

  test('the centre is blank by the given widths in rows 15 to 22 and 48, and holds glyphs elsewhere below', () => {
    for (let n = 15; n <= 59; n++) {
      const centre = innerBlankRuns(LogoArt[n - 1]).find(isCentre);
      if (centreGaps[n] === undefined) {
        expect(centre, `row ${n}`).toBeUndefined();
        expect(LogoArt[n - 1].slice(38, 40), `row ${n}`).toMatch(/^[^ ]{2}$/);
      } else {
        expect(centre?.length, `row ${n}`).toBe(centreGaps[n]);
      }
    }
  });

  test('every other blank run is short: at most 7 cells in rows 15 to 47, at most 4 below', () => {
    for (let n = 15; n <= 59; n++) {
      const longest = Math.max(0, ...innerBlankRuns(LogoArt[n - 1]).filter((run) => !isCentre(run)).map((r) => r.length));
      expect(longest, `row ${n}`).toBeLessThanOrEqual(n <= 47 ? 7 : 4);
    }
  });

  test('ends in a point: the last row is two glyphs at the centre', () => {
    expect(LogoArt[58].trimStart()).toHaveLength(2);
    expect(LogoArt[58].length - 2).toBe(38);
  });
});
