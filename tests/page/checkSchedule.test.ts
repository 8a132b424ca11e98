// When the next check goes out: the regular period's spread, the tries after
// failures that may pass, and the server's own wait.
import { describe, expect, test } from 'vitest';
import { nominalRetryPause, periodPause, retryPause } from '../../page/checkSchedule';

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;

describe('the regular period', () => {
  test.each([
    [0, 5.4 * HOUR],
    [0.25, 5.7 * HOUR],
    [0.5, 6 * HOUR],
    [0.75, 6.3 * HOUR],
    [0.999999, 6.6 * HOUR - 4],
  ])('a draw of %d pauses %i ms', (random, pause) => {
    expect(periodPause(random)).toBe(pause);
  });

  test('a fleet started together spreads evenly over the ±10 % window', () => {
    // 1000 programs drawing evenly: their next checks fall into every minute of
    // 5.4 h to 6.6 h (72 of them), 13 or 14 to a minute, never all at once.
    const minutes = new Map<number, number>();
    for (let i = 0; i < 1000; i += 1) {
      const minute = Math.floor((periodPause(i / 1000) - 5.4 * HOUR) / MINUTE);
      minutes.set(minute, (minutes.get(minute) ?? 0) + 1);
    }
    expect(minutes.size).toBe(72);
    expect(Math.min(...minutes.values())).toBeGreaterThanOrEqual(13);
    expect(Math.max(...minutes.values())).toBeLessThanOrEqual(14);
  });
});

describe('tries after failures that may pass', () => {
  test.each([
    [1, 30 * SECOND],
    [2, 60 * SECOND],
    [3, 2 * MINUTE],
    [4, 4 * MINUTE],
    [5, 8 * MINUTE],
    [6, 16 * MINUTE],
    [7, 30 * MINUTE],
    [8, null],
    [20, null],
    [0, null],
    [1.5, null],
  ])('try %d comes after a nominal %s ms', (attempt, pause) => {
    expect(nominalRetryPause(attempt)).toBe(pause);
  });

  test.each([
    // attempt, draw, the server's wait, the pause
    [1, 0, undefined, 24 * SECOND],
    [1, 0.5, undefined, 30 * SECOND],
    [1, 0.999999, undefined, 36 * SECOND],
    [7, 0, undefined, 24 * MINUTE],
    [7, 0.999999, undefined, 36 * MINUTE - 1],
    [1, 0.5, 120 * SECOND, 120 * SECOND], // the server's longer wait
    [3, 0.5, 10 * SECOND, 2 * MINUTE], // a shorter one does not hasten the try
    [1, 0.5, 24 * HOUR, 6 * HOUR], // at most one regular period
    [1, 0.5, 0, 30 * SECOND],
    [8, 0.5, 120 * SECOND, null], // spent: the regular checks carry on
  ])('try %d with draw %d and Retry-After %s pauses %s ms', (attempt, random, retryAfter, pause) => {
    expect(retryPause(attempt, random, retryAfter)).toBe(pause);
  });
});
