import { afterEach, describe, expect, test, vi } from 'vitest';
import { GlyphRamp, rampGlyph } from '../../page/GlyphRamp';
import {
  everyWhileWatched,
  IDLE_AFTER_MS,
  motionLevel,
  prefersReducedMotion,
  setReplying,
  type WindowActivity,
  writeText,
} from '../../page/motion';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('prefersReducedMotion', () => {
  test.each([
    ['the query matches', () => ({ matches: true }), true],
    ['the query does not match', () => ({ matches: false }), false],
    ['media queries throw', () => {
      throw new Error('no media queries here');
    }, false],
    ['there is no matchMedia', undefined, false],
  ])('%s', (_, matchMedia, expected) => {
    vi.stubGlobal('matchMedia', matchMedia);
    expect(prefersReducedMotion()).toBe(expected);
  });

  test('asks for exactly "(prefers-reduced-motion: reduce)"', () => {
    const matchMedia = vi.fn(() => ({ matches: false }));
    vi.stubGlobal('matchMedia', matchMedia);
    prefersReducedMotion();
    expect(matchMedia).toHaveBeenCalledWith('(prefers-reduced-motion: reduce)');
  });
});

describe('the glyph ramp', () => {
  test('runs from the lightest to the heaviest glyph, and a uniform number picks each equally', () => {
    expect(GlyphRamp).toBe('.:+*#@');
    expect([0, 0.17, 0.34, 0.5, 0.67, 0.84, 0.9999].map(rampGlyph).join('')).toBe('.:+*#@@');
  });
});

describe('writeText', () => {
  test('replaces the text, keeping the element\'s one text node', () => {
    const element = document.createElement('pre');
    writeText(element, 'first');
    const node = element.firstChild;
    writeText(element, 'second');
    expect(element.textContent).toBe('second');
    expect(element.firstChild).toBe(node);
  });

  test('replaces mixed content with the text', () => {
    const element = document.createElement('pre');
    element.innerHTML = '<span>probe</span> and more';
    writeText(element, 'field');
    expect(element.childNodes).toHaveLength(1);
    expect(element.textContent).toBe('field');
  });
});

describe('motionLevel', () => {
  const watched = { reducedMotion: false, hidden: false, active: true, idleMs: 0, replying: false };
  test.each([
    ['active and used just now', {}, 'full'],
    ['active, last input a moment short of two minutes ago', { idleMs: IDLE_AFTER_MS - 1 }, 'full'],
    ['active, no input for two minutes', { idleMs: IDLE_AFTER_MS }, 'calm'],
    ['another window has the focus', { active: false }, 'calm'],
    ['another window has the focus while a reply streams', { active: false, replying: true }, 'full'],
    ['idle for an hour while a reply is thought', { idleMs: 3_600_000, replying: true }, 'full'],
    ['hidden', { hidden: true }, 'off'],
    ['hidden while a reply streams', { hidden: true, replying: true }, 'off'],
    ['reduced motion, watched', { reducedMotion: true }, 'still'],
    ['reduced motion, hidden and replying', { reducedMotion: true, hidden: true, replying: true }, 'still'],
  ])('%s', (_, change, level) => {
    expect(motionLevel({ ...watched, ...change })).toBe(level);
  });
});

// Fake timers whose clock is also the high-resolution clock, and a document
// whose visibility the test sets.
let hidden = false;
function useClock() {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'], now: 0 });
  vi.spyOn(performance, 'now').mockImplementation(() => Date.now());
  hidden = false;
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
}

describe('everyWhileWatched', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const show = (shown: boolean) => {
    hidden = !shown;
    document.dispatchEvent(new Event('visibilitychange'));
  };

  test('ticks on its beat, runs no timer while hidden, and resumes on the same beat', () => {
    useClock();
    const ticks: number[] = [];
    const shown = vi.fn();
    const stop = everyWhileWatched(90, () => ticks.push(Date.now()), shown);
    vi.advanceTimersByTime(200);
    expect(ticks).toEqual([90, 180]);
    show(false);
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(ticks).toEqual([90, 180]);
    show(true);
    expect(shown).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(300);
    // Shown again at 1200 ms: the next ticks fall on multiples of 90 ms.
    expect(ticks).toEqual([90, 180, 1260, 1350, 1440]);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    show(false);
    show(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('started while hidden, it waits for the page to show', () => {
    useClock();
    hidden = true;
    const tick = vi.fn();
    const stop = everyWhileWatched(140, tick);
    vi.advanceTimersByTime(1000);
    expect(tick).not.toHaveBeenCalled();
    show(true);
    vi.advanceTimersByTime(120);
    expect(tick).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe('the page follows the person looking', () => {
  afterEach(() => {
    setReplying(false);
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function start() {
    useClock();
    const head: number[] = [];
    const field: number[] = [];
    const resumed = vi.fn();
    const stops = [
      everyWhileWatched(90, () => head.push(Date.now()), resumed),
      everyWhileWatched(140, () => field.push(Date.now()), undefined, 5600),
    ];
    return { head, field, resumed, stop: () => stops.forEach((stop) => stop()) };
  }
  const level = () => document.documentElement.dataset.motion;
  const host = (activity: WindowActivity) =>
    window.dispatchEvent(new CustomEvent('velmoran-window-activity', { detail: activity }));
  const shown = { active: true, minimized: false, covered: false };

  // Each case starts watched, at full motion, changes one thing at 1000 ms, and
  // counts the ticks of a 90 ms and a 140 ms beat over the next second.
  test.each([
    ['nothing changes', () => {}, 'full', 11, 7],
    ['the window loses the focus', () => window.dispatchEvent(new Event('blur')), 'calm', 0, 0],
    ['the host reports another window active', () => host({ ...shown, active: false }), 'calm', 0, 0],
    ['the document is hidden', () => {
      hidden = true;
      document.dispatchEvent(new Event('visibilitychange'));
    }, 'off', 0, 0],
    ['the host reports the window minimized', () => host({ ...shown, active: false, minimized: true }), 'off', 0, 0],
    ['the host reports the window covered', () => host({ ...shown, covered: true }), 'off', 0, 0],
    ['a reply starts, then the window loses the focus', () => {
      setReplying(true);
      window.dispatchEvent(new Event('blur'));
    }, 'full', 11, 7],
  ])('%s: level %s, then %i and %i ticks a second', (_, change, expected, headTicks, fieldTicks) => {
    const { head, field, stop } = start();
    vi.advanceTimersByTime(1000);
    expect(level()).toBe('full');
    change();
    expect(level()).toBe(expected);
    const [h, f] = [head.length, field.length];
    // Off, nothing runs; calm, only the field's slow beat waits.
    expect(vi.getTimerCount()).toBe({ full: 1, calm: 1, off: 0 }[expected]);
    vi.advanceTimersByTime(1000);
    expect([head.length - h, field.length - f]).toEqual([headTicks, fieldTicks]);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    expect(level()).toBeUndefined();
  });

  test('calms down after two minutes without input, ticks only the slow beat then, and input or focus brings it back on its beat at once', () => {
    const { head, field, resumed, stop } = start();
    vi.advanceTimersByTime(IDLE_AFTER_MS - 500);
    window.dispatchEvent(new Event('pointermove'));
    vi.advanceTimersByTime(IDLE_AFTER_MS - 100);
    expect(level()).toBe('full');
    vi.advanceTimersByTime(200);
    expect(level()).toBe('calm');
    // Calm: the head holds still, the field ticks on its own beat every 5.6 s.
    const [calmHead, calmField] = [head.length, field.length];
    vi.advanceTimersByTime(11_200);
    expect(head.length).toBe(calmHead);
    expect(field.slice(calmField).map((t) => t % 5600)).toEqual([0, 0]);
    const send = (type: string) => () => window.dispatchEvent(new Event(type));
    const idle = () => vi.advanceTimersByTime(IDLE_AFTER_MS);
    for (const [sleep, wake] of [[idle, send('keydown')], [send('blur'), send('focus')]]) {
      sleep();
      vi.advanceTimersByTime(1000);
      expect(level()).toBe('calm');
      const before = head.length;
      const resumedBefore = resumed.mock.calls.length;
      wake();
      expect(level()).toBe('full');
      expect(resumed).toHaveBeenCalledTimes(resumedBefore + 1);
      vi.advanceTimersByTime(300);
      // In phase: the beat started at 0, so ticks fall on multiples of 90 ms.
      expect(head.length - before).toBeGreaterThanOrEqual(3);
      expect(head.slice(before).every((t) => t % 90 === 0)).toBe(true);
    }
    // The pointer passing over a window that another one has the focus of wakes nothing.
    send('blur')();
    send('pointermove')();
    expect(level()).toBe('calm');
    stop();
  });

  test('beats due within one frame share a timer callback; every tick stays within a frame of its own beat', () => {
    const { head, field, stop } = start();
    vi.advanceTimersByTime(1260);
    expect([head.length, field.length]).toEqual([14, 9]);
    head.forEach((t, i) => expect(Math.abs(t - 90 * (i + 1))).toBeLessThanOrEqual(16));
    field.forEach((t, i) => expect(Math.abs(t - 140 * (i + 1))).toBeLessThanOrEqual(16));
    // One callback for each moment a tick ran: 270/280, 980/990 and 1260 are shared.
    expect(new Set([...head, ...field]).size).toBe(20);
    stop();
  });
});
