// When the next update check goes out. Regular checks come every 6 hours, each
// pause drawn within ±10 %, so that programs started together do not check
// together. A check that failed for a reason that may pass (no network yet, a busy
// server) is tried again after about 30 s, then after pauses that double up to 30
// minutes, each within ±20 %; after that the regular checks carry on alone. A wait
// the server asked for is honoured, up to one regular period.

import { max, min, round } from './math';

export const CHECK_PERIOD_MS = 21600000;
export const FIRST_RETRY_MS = 30000;
export const LONGEST_RETRY_MS = 1800000;
const PERIOD_SPREAD = 0.1;
const RETRY_SPREAD = 0.2;

/** `ms` moved by up to ±`spread` of itself, by a uniform random number in [0, 1). */
function spread(ms: number, spread: number, random: number): number {
  return round(ms * (1 - spread + 2 * spread * random));
}

/** The pause before the next regular check. */
export function periodPause(random: number): number {
  return spread(CHECK_PERIOD_MS, PERIOD_SPREAD, random);
}

/** The nominal pause before the `attempt`-th try after passing failures (1 for the first), or null once spent. */
export function nominalRetryPause(attempt: number): number | null {
  if (!Number.isInteger(attempt) || attempt < 1) return null;
  // The attempt after the first pause that reached the longest is not made.
  if (attempt > 1 && FIRST_RETRY_MS * 2 ** (attempt - 2) >= LONGEST_RETRY_MS) return null;
  return min(LONGEST_RETRY_MS, FIRST_RETRY_MS * 2 ** (attempt - 1));
}

/**
 * The pause before the `attempt`-th try after passing failures, or null when the
 * tries are spent and the regular checks carry on. `retryAfterMs` is the wait the
 * server asked for, if it did: never less than that, never more than a period.
 */
export function retryPause(attempt: number, random: number, retryAfterMs?: number): number | null {
  const nominal = nominalRetryPause(attempt);
  if (nominal === null) return null;
  const pause = spread(nominal, RETRY_SPREAD, random);
  if (retryAfterMs === undefined || !(retryAfterMs > 0)) return pause;
  return max(pause, min(retryAfterMs, CHECK_PERIOD_MS));
}
