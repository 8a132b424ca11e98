// Asks the host for a newer version when the chat screen shows and about every 6
// hours after, again soon after a failure that may pass and as soon as the network
// is back, and drives the download, install and restart that the user starts. When
// the chat screen shows it also asks whether a new version failed to start and
// this one was put back in its place: that shows as the failure.
import { periodPause, retryPause } from './checkSchedule';
import { invokeHost, isHosted } from './host';
import {
  checkForUpdate, type DownloadEvent, isTransient, takeStartFailure, type UpdateHandle, watchNetwork,
} from './updates';
import { min, round } from './math';

export type UpdateState =
  | { status: 'idle' }
  | { status: 'available'; version: string }
  | { status: 'downloading'; version: string; progress: number }
  | { status: 'installing'; version: string }
  | { status: 'ready'; version: string }
  | { status: 'failed'; message: string };

/** The share of the download received, for a size announced as `total` (0: unknown). */
export function downloadProgress(received: number, total: number): number {
  return total > 0 ? min(1, received / total) : 0;
}

/**
 * The percentage shown for a progress share: the nearest whole number, halves
 * upwards. The share is a quotient of byte counts, so 57/200 arrives as
 * 28.499999999999996 %; reading it to nine places first restores the half.
 */
export function progressPercent(progress: number): number {
  return round(Number((progress * 100).toFixed(9)));
}

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export class UpdateController {
  state: UpdateState = { status: 'idle' };
  private held: UpdateHandle | null = null;
  private stopped = false;
  private declare timer: ReturnType<typeof setTimeout> | undefined;
  private declare retryTimer: ReturnType<typeof setTimeout> | undefined;
  // Failures in a row that may pass; the next try is the one after these.
  private passingFailures = 0;

  constructor(
    private readonly onChange: (state: UpdateState) => void = () => {},
    private readonly random: () => number = Math.random,
  ) {}

  /**
   * Starts the checks: one now, then one about every 6 hours whatever came before;
   * and asks once whether a new version failed to start.
   */
  start(): void {
    if (!isHosted()) return;
    watchNetwork(() => {
      if (!this.stopped) void this.check();
    });
    void this.check();
    void this.showStartFailure();
    this.scheduleRegular();
  }

  // The failure shows unless a newer offer came first: that one is worth more.
  private async showStartFailure(): Promise<void> {
    try {
      const failure = await takeStartFailure();
      if (failure && !this.stopped && this.state.status === 'idle') {
        this.set({ status: 'failed', message: failure.message });
      }
    } catch (failure) {
      console.warn(`Asking for a failed start failed: ${failureText(failure)}`);
    }
  }

  /**
   * Ends the checks; a check under way finishes but its offer is dropped. A running
   * install goes on: it works on the host's own copy of the offer, so the held
   * offer is let go of at once.
   */
  stop(): void {
    this.stopped = true;
    clearTimeout(this.timer);
    clearTimeout(this.retryTimer);
    this.letGo(this.held);
    this.held = null;
  }

  // The host keeps each offer until the page lets go of it: one replaced, dropped
  // or installed is let go of, so the host holds at most the one the badge offers.
  private letGo(update: UpdateHandle | null): void {
    update?.release().catch((failure) => console.warn(`Releasing the update offer failed: ${failureText(failure)}`));
  }

  private scheduleRegular(): void {
    this.timer = setTimeout(() => {
      this.scheduleRegular();
      void this.check();
    }, periodPause(this.random()));
  }

  // After a failure that may pass, the next try; after any other outcome, none.
  private scheduleRetry(failure: unknown): void {
    clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    if (this.stopped) return;
    if (!isTransient(failure)) {
      this.passingFailures = 0;
      return;
    }
    this.passingFailures += 1;
    const pause = retryPause(this.passingFailures, this.random(), failure.retryAfterMs);
    if (pause !== null) this.retryTimer = setTimeout(() => void this.check(), pause);
  }

  private set(state: UpdateState): void {
    this.state = state;
    if (!this.stopped) this.onChange(state);
  }

  private async check(): Promise<void> {
    let found: UpdateHandle | null;
    try {
      found = await checkForUpdate();
    } catch (failure) {
      console.warn(`Update check failed: ${failureText(failure)}`);
      this.scheduleRetry(failure);
      return;
    }
    this.scheduleRetry(null);
    if (found === null) return;
    if (this.stopped) return this.letGo(found);
    this.letGo(this.held);
    this.held = found;
    this.set({ status: 'available', version: found.version });
  }

  /** Downloads and installs the held update; failures become the "failed" state. */
  async install(): Promise<void> {
    const update = this.held;
    if (!update) return;
    const { version } = update;
    let total = 0;
    let received = 0;
    this.set({ status: 'downloading', version, progress: 0 });
    const onEvent = (message: DownloadEvent) => {
      if (message.event === 'Started') {
        total = Number(message.data?.contentLength ?? 0) || 0;
      } else if (message.event === 'Progress') {
        received += Number(message.data?.chunkLength) || 0;
        this.set({ status: 'downloading', version, progress: downloadProgress(received, total) });
      } else if (message.event === 'Finished') {
        // The whole download is in: the host checks it and hands it to the
        // package tool, which can take a while before the call ends.
        this.set({ status: 'installing', version });
      }
    };
    let ended: UpdateState = { status: 'ready', version };
    try {
      await update.downloadAndInstall(onEvent);
    } catch (failure) {
      ended = { status: 'failed', message: failureText(failure) };
    }
    // Neither a restart nor a failure installs this offer again.
    if (this.held === update) {
      this.letGo(update);
      this.held = null;
    }
    this.set(ended);
  }

  /** Asks the host to start the program again; the answer is neither awaited nor reported. */
  restart(): void {
    try {
      invokeHost('process_restart').catch(() => {});
    } catch {
      // not reported either
    }
  }
}
