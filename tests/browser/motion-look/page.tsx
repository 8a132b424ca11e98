// A test page for how the chat screen's motion looks: the real chat screen under a
// stepped clock and a seeded random source, so that every screenshot is the same
// from run to run. Nothing runs until the test mounts the screen and moves the clock.
import '../../../page/styles.css';
import { render } from 'preact';
import { ChatScreen } from '../../../page/ChatScreen';
import { TitleBar } from '../../../page/TitleBar';

// ---- the stepped clock: timers, animation frames and the page's clocks move only
// when the test says so.

interface Timer {
  id: number;
  due: number;
  every: number | null;
  callback: () => void;
}
// The browser's own frames, kept for the test to wait for rendering (size observers).
const realFrame = window.requestAnimationFrame.bind(window);
let now = 0;
let nextId = 1;
const timers = new Map<number, Timer>();
const frames = new Map<number, FrameRequestCallback>();

function addTimer(callback: unknown, delay: unknown, every: boolean): number {
  const ms = Math.max(0, Number(delay) || 0);
  const id = nextId++;
  timers.set(id, { id, due: now + ms, every: every ? Math.max(1, ms) : null, callback: callback as () => void });
  return id;
}
const clearTimer = (id: number | undefined) => void (id !== undefined && timers.delete(id));
Object.assign(window, {
  setTimeout: (callback: unknown, delay?: unknown) => addTimer(callback, delay, false),
  setInterval: (callback: unknown, delay?: unknown) => addTimer(callback, delay, true),
  clearTimeout: clearTimer,
  clearInterval: clearTimer,
  requestAnimationFrame: (callback: FrameRequestCallback) => {
    frames.set(nextId, callback);
    return nextId++;
  },
  cancelAnimationFrame: (id: number) => void frames.delete(id),
});
performance.now = () => now;
Date.now = () => now;

/**
 * Moves the clock to `t`, firing every timer due on the way in order, each a task of
 * its own (what it leaves for a microtask runs before the next), then runs the frames there.
 */
async function advanceTo(t: number) {
  for (;;) {
    let first: Timer | undefined;
    for (const timer of timers.values()) if (timer.due <= t && (!first || timer.due < first.due)) first = timer;
    if (!first) break;
    now = first.due;
    if (first.every === null) timers.delete(first.id);
    else first.due += first.every;
    holdAnimations();
    first.callback();
    await Promise.resolve();
    await Promise.resolve();
  }
  now = t;
  // The frames due, and those they ask for in turn (what waits for the next frame),
  // all at t: the picture shows what the page has drawn by then.
  for (let pass = 0; pass < 1000 && frames.size > 0; pass++) {
    const due = [...frames.values()];
    frames.clear();
    for (const callback of due) callback(now);
  }
  holdAnimations();
}

// CSS animations and transitions run on the document's own timeline: each is held
// at the stepped clock's time since it started.
const startedAt = new WeakMap<Animation, number>();
function holdAnimations() {
  for (const animation of document.getAnimations()) {
    if (!startedAt.has(animation)) startedAt.set(animation, now);
    animation.pause();
    animation.currentTime = now - startedAt.get(animation)!;
  }
}

// ---- a seeded random source (a small 32-bit generator), for this page only.

function seedRandom(seed: number) {
  let state = seed >>> 0;
  Math.random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

declare global {
  interface Window {
    mountChat(seed: number): void;
    advanceTo(t: number): Promise<void>;
    clockNow(): number;
    renderedFrames(count: number): Promise<void>;
  }
}

window.mountChat = (seed) => {
  seedRandom(seed);
  render(
    <div class="app-root">
      <TitleBar />
      <div class="app-content">
        <ChatScreen />
      </div>
    </div>,
    document.getElementById('root')!,
  );
  holdAnimations();
};
window.advanceTo = advanceTo;
window.clockNow = () => now;
window.renderedFrames = (count) =>
  new Promise((resolve) => {
    const step = () => (--count <= 0 ? resolve() : realFrame(step));
    realFrame(step);
  });
