import { describe, expect, test } from 'vitest';
import { bandLine, SWEEP_MS, SWEEP_THINKING_MS, sweepProgress } from '../../page/EmblemShimmer';

describe('the shimmer band', () => {
  test.each([
    // Each cycle starts 900 ms into the crossing; thinking crosses in 1.4 s.
    [0, SWEEP_MS, 900 / 4200],
    [3300, SWEEP_MS, 0],
    [1080, SWEEP_MS, 1980 / 4200],
    [3300 + 4200 * 5 + 2100, SWEEP_MS, 0.5],
    [500, SWEEP_THINKING_MS, 0],
    [1200, SWEEP_THINKING_MS, 0.5],
  ])('%i ms after it starts, a %i ms cycle is at %f', (elapsed, period, progress) => {
    expect(sweepProgress(elapsed, period)).toBeCloseTo(progress, 9);
  });

  test('runs at 115deg through a background three widths wide, from its right third to its left', () => {
    const [w, h] = [280, 400];
    const half = (3 * w * Math.sin((115 * Math.PI) / 180) + h * Math.abs(Math.cos((115 * Math.PI) / 180))) / 2;
    for (const [progress, boxLeft] of [
      [0, -2 * w],
      [0.5, -w],
      [1, 0],
    ]) {
      const [x0, y0, x1, y1] = bandLine(w, h, progress);
      // Through the centre of the background box, with the gradient line's length.
      expect((x0 + x1) / 2).toBeCloseTo(boxLeft + 1.5 * w, 9);
      expect((y0 + y1) / 2).toBeCloseTo(h / 2, 9);
      expect(Math.hypot(x1 - x0, y1 - y0)).toBeCloseTo(2 * half, 9);
      // Pointing right and down: 115deg is 25deg below the horizontal.
      expect(Math.atan2(y1 - y0, x1 - x0)).toBeCloseTo((25 * Math.PI) / 180, 9);
    }
  });
});
