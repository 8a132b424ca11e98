// Shared pieces of the page's animations: the reduced-motion rule and the way an
// animation writes its element's text.

import { ceil, floor, max, min } from './math';
import { clockNow } from './dom';

/**
 * Whether the user asked the system for reduced motion. Every animator asks once,
 * when it starts, and keeps the answer for its whole life.
 */
export function prefersReducedMotion(): boolean {
  try {
    return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches === true;
  } catch {
    return false;
  }
}

/** A uniform random index into n choices. */
export function randomIndex(n: number, r: number = Math.random()): number {
  return floor(r * n);
}

/**
 * Replaces an element's text. The animations call this on every frame or tick, so
 * it reuses the element's one text node instead of building a new one each time.
 */
export function writeText(element: Element, text: string): void {
  const node = element.firstChild;
  if (node !== null && node === element.lastChild && node.nodeType === 3) {
    (node as Text).data = text;
  } else {
    element.textContent = text;
  }
}

/**
 * Calls `draw` in each of the engine's frames, with the frame's time, until it
 * answers true. Returns how to stop sooner.
 */
export function eachFrame(draw: (now: number) => boolean): () => void {
  const onFrame = (now: number) => {
    frame = draw(now) ? 0 : requestAnimationFrame(onFrame);
  };
  let frame = requestAnimationFrame(onFrame);
  return () => cancelAnimationFrame(frame);
}

// ---- How much the page moves, for the person looking at it

/**
 * "full": someone is watching (the window is active and was used lately, or a
 * reply is on its way): everything moves. "calm": the window shows but nobody
 * works in it: the emblem and its light band hold still, the field changes a few
 * cells every few seconds. "off": nothing of the window
 * can be seen: no decorative timer runs at all. "still": reduced motion, whatever
 * else holds.
 */
export type MotionLevel = 'full' | 'calm' | 'off' | 'still';

/** What the page knows about the person and the window. */
export interface Watching {
  reducedMotion: boolean;
  /** The document is hidden, or the host says the window is minimized or wholly covered. */
  hidden: boolean;
  /** The window has the keyboard focus. */
  active: boolean;
  /** Time since the user last typed, pointed or scrolled in the page. */
  idleMs: number;
  /** A reply is being thought or streamed. */
  replying: boolean;
}

// Without input for this long, an active window calms down.
export const IDLE_AFTER_MS = 120_000;
// Ticks due this close together share one timer callback, and their drawings one frame.
export const SHARED_FRAME_MS = 16;

export function motionLevel(w: Watching): MotionLevel {
  if (w.reducedMotion) return 'still';
  if (w.hidden) return 'off';
  if (w.replying || (w.active && w.idleMs < IDLE_AFTER_MS)) return 'full';
  return 'calm';
}

/** The window's state as the host reports it (the `velmoran-window-activity` event). */
export interface WindowActivity {
  active: boolean;
  minimized: boolean;
  covered: boolean;
}

declare global {
  // eslint-disable-next-line no-var
  var velmoranWindowActivity: WindowActivity | undefined;
}

// Whether a reply is on its way, kept while no governor exists.
let replyingNow = false;

const INPUT_EVENTS = ['keydown', 'pointerdown', 'pointermove', 'wheel', 'touchstart'] as const;

/**
 * The page's one judge of how much to move. It exists while something moves:
 * made by the first animation that starts, gone with the last one, so that it
 * holds no listener or timer of its own beyond them.
 */
class MotionGovernor {
  declare level: MotionLevel | undefined;
  private declare active: boolean;
  private declare host: WindowActivity | undefined;
  private lastInput = clockNow();
  private replying = replyingNow;
  private readonly listeners = new Set<(level: MotionLevel) => void>();

  constructor() {
    // The host reports the window's state from the page's load on; a page outside
    // the host (a preview in a browser) counts as active until it is left.
    this.host = globalThis.velmoranWindowActivity;
    this.active = this.host?.active ?? true;
    this.hear('addEventListener');
    this.update();
  }

  dispose() {
    this.hear('removeEventListener');
    delete document.documentElement.dataset.motion;
  }

  // Adds or removes every listener of the governor: the same ones both ways.
  private hear(method: 'addEventListener' | 'removeEventListener') {
    document[method]('visibilitychange', this.update);
    window[method]('focus', this.onFocus);
    window[method]('blur', this.onBlur);
    window[method]('velmoran-window-activity', this.onHost);
    for (const type of INPUT_EVENTS) window[method](type, this.noteInput, { capture: true, passive: true });
  }

  listen(listener: (level: MotionLevel) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  get listening(): number {
    return this.listeners.size;
  }

  setReplying(replying: boolean) {
    this.replying = replying;
    this.update();
  }

  private onFocus = () => {
    this.active = true;
    this.noteInput();
  };

  private onBlur = () => {
    this.active = false;
    this.update();
  };

  private onHost = (event: Event) => {
    const detail = (event as CustomEvent<WindowActivity>).detail;
    if (typeof detail !== 'object' || detail === null) return;
    this.host = detail;
    if (detail.active !== this.active) {
      this.active = detail.active === true;
      // Coming back to the window is as good as input.
      if (this.active) this.lastInput = clockNow();
    }
    this.update();
  };

  // Called for every pointer move: cheap unless it wakes the page.
  private noteInput = () => {
    this.lastInput = clockNow();
    if (this.level !== 'full') this.update();
  };

  private watching(): Watching {
    return {
      reducedMotion: false,
      hidden: document.hidden || this.host?.minimized === true || this.host?.covered === true,
      active: this.active,
      idleMs: clockNow() - this.lastInput,
      replying: this.replying,
    };
  }

  /** Judges again; the running beat asks on every tick, so idleness needs no timer of its own. */
  update = () => {
    const level = motionLevel(this.watching());
    if (level === this.level) return;
    this.level = level;
    document.documentElement.dataset.motion = level;
    for (const listener of [...this.listeners]) listener(level);
  };
}

let governor: MotionGovernor | null = null;

function governorFor(listener: (level: MotionLevel) => void): [MotionGovernor, () => void] {
  governor ??= new MotionGovernor();
  const own = governor;
  const unlisten = own.listen(listener);
  return [
    own,
    () => {
      unlisten();
      if (own.listening === 0 && governor === own) {
        own.dispose();
        governor = null;
      }
    },
  ];
}

/** Tells the page whether a reply is being thought or streamed: someone waits for it. */
export function setReplying(replying: boolean): void {
  replyingNow = replying;
  governor?.setReplying(replying);
}

// ---- One beat for every decorative animation

interface Beat {
  period: number;
  // The beat while nobody works in the window, if it keeps one then.
  calmPeriod?: number;
  origin: number;
  next: number;
  tick: () => void;
  onResume?: () => void;
}

/**
 * Runs the page's repeating animations from one timer: each on its own beat, and
 * those that fall due within one frame of each other in the same callback: one
 * wake, and drawings for the same frame. At full motion every beat runs; calm, only the
 * slow beats some keep; otherwise none.
 */
class SharedBeat {
  private readonly beats = new Set<Beat>();
  private declare timer: ReturnType<typeof setTimeout> | undefined;
  private declare level: MotionLevel | undefined;
  private declare governor: MotionGovernor | undefined;
  private declare stopGovernor: (() => void) | undefined;

  add(beat: Beat): () => void {
    if (this.beats.size === 0) {
      const [own, stop] = governorFor((level) => this.follow(level));
      [this.governor, this.stopGovernor] = [own, stop];
      this.level = own.level;
    }
    this.beats.add(beat);
    this.onBeat(beat, clockNow());
    this.arm();
    return () => {
      this.beats.delete(beat);
      if (this.beats.size > 0) return this.arm();
      this.halt();
      this.level = undefined;
      this.stopGovernor?.();
      this.governor = this.stopGovernor = undefined;
    };
  }

  private periodOf(beat: Beat): number | undefined {
    if (this.level === 'full') return beat.period;
    return this.level === 'calm' ? beat.calmPeriod : undefined;
  }

  private follow(level: MotionLevel) {
    const resumes = level === 'full' && this.level !== 'full';
    this.level = level;
    // Back on the old beats, as if they had never stopped, and redrawn at once.
    const now = clockNow();
    for (const beat of this.beats) this.onBeat(beat, now);
    if (resumes) for (const beat of [...this.beats]) beat.onResume?.();
    this.arm();
  }

  /** The beat's first tick after its start at or after `now`. */
  private onBeat(beat: Beat, now: number) {
    const period = this.periodOf(beat);
    if (period === undefined) return;
    beat.next = beat.origin + max(1, ceil((now - beat.origin) / period)) * period;
  }

  private halt() {
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private arm() {
    this.halt();
    let next = Infinity;
    for (const beat of this.beats) if (this.periodOf(beat) !== undefined) next = min(next, beat.next);
    if (next !== Infinity) this.timer = setTimeout(this.fire, max(0, next - clockNow()));
  }

  private fire = () => {
    this.timer = undefined;
    // Two minutes without input end Full here, at a tick.
    const level = this.level;
    this.governor?.update();
    if (this.level !== level) return;
    const now = clockNow();
    for (const beat of [...this.beats]) {
      const period = this.periodOf(beat);
      if (period === undefined || !this.beats.has(beat) || beat.next > now + SHARED_FRAME_MS) continue;
      beat.tick();
      beat.next += period;
      if (beat.next <= now) this.onBeat(beat, now);
    }
    this.arm();
  };
}

const sharedBeat = new SharedBeat();

/**
 * Calls `tick` every `periodMs` while someone watches the page (the motion level
 * is Full), and every `calmPeriodMs`, if given, while the window shows but nobody
 * works in it (Calm). Otherwise no timer of its own runs; when the page is watched
 * again the ticks go on on their old beat, and `onResume` runs at once. Returns how
 * to stop.
 */
export function everyWhileWatched(
  periodMs: number,
  tick: () => void,
  onResume?: () => void,
  calmPeriodMs?: number,
): () => void {
  const origin = clockNow();
  return sharedBeat.add({ period: periodMs, calmPeriod: calmPeriodMs, origin, next: origin + periodMs, tick, onResume });
}
