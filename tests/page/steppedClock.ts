// A stepped clock for the page's animations: fake timers whose clock is also the
// high-resolution clock, and animation frames that run only when a test says so,
// stamped with the clock's time. Also the reduced-motion preference and a size
// observer that reports only when told.
import { act } from 'preact/test-utils';
import { vi } from 'vitest';

export interface SteppedClock {
  now(): number;
  /** Moves the clock (and every timer due on the way) to time t. */
  to(t: number): Promise<void>;
  /** Runs the frames requested so far, stamped with the current time. */
  frame(): Promise<void>;
  /** Moves to t, then runs a frame there. */
  frameAt(t: number): Promise<void>;
  /** Frames every `every` ms from the current time up to t (t itself included). */
  framesTo(t: number, every?: number): Promise<void>;
  pendingFrames(): number;
}

export function useSteppedClock(): SteppedClock {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'], now: 0 });
  vi.spyOn(performance, 'now').mockImplementation(() => Date.now());
  const frames = new Map<number, FrameRequestCallback>();
  let nextId = 1;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.set(nextId, callback);
    return nextId++;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames.delete(id);
  });

  const clock: SteppedClock = {
    now: () => Date.now(),
    async to(t) {
      await act(() => {
        vi.advanceTimersByTime(Math.max(0, t - Date.now()));
      });
    },
    async frame() {
      const due = [...frames.values()];
      frames.clear();
      const stamp = Date.now();
      await act(() => {
        for (const callback of due) callback(stamp);
      });
    },
    async frameAt(t) {
      await clock.to(t);
      await clock.frame();
    },
    async framesTo(t, every = 16) {
      while (Date.now() < t) await clock.frameAt(Math.min(t, Date.now() + every));
    },
    pendingFrames: () => frames.size,
  };
  return clock;
}

export function stopSteppedClock() {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
}

/** Makes `prefersReducedMotion` answer `reduced`. */
export function preferReducedMotion(reduced: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: reduced && query === '(prefers-reduced-motion: reduce)',
    media: query,
    addEventListener() {},
    removeEventListener() {},
  }));
}

/** A size observer that reports only when a test calls `report`. */
export class StandInResizeObserver {
  static all: StandInResizeObserver[] = [];
  observed: Element[] = [];
  disconnected = false;
  constructor(private readonly callback: ResizeObserverCallback) {
    StandInResizeObserver.all.push(this);
  }
  observe(target: Element) {
    this.observed.push(target);
  }
  unobserve() {}
  disconnect() {
    this.disconnected = true;
    this.observed = [];
  }
  async report() {
    if (this.disconnected) return;
    await act(() => {
      this.callback([], this as unknown as ResizeObserver);
    });
  }
}

export function standInResizeObserver() {
  StandInResizeObserver.all = [];
  vi.stubGlobal('ResizeObserver', StandInResizeObserver);
}
