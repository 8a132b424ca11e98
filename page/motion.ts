// Shared pieces of the page's animations: the reduced-motion rule and the way an
// animation writes its element's text.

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
  return Math.floor(r * n);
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
 * Calls `tick` every `periodMs` while the page is shown. While it is hidden (a
 * minimized window, a hidden tab) no timer runs at all; when it shows again the
 * ticks go on on their old beat, and `onShown` runs at once. Returns how to stop.
 */
export function everyWhileShown(periodMs: number, tick: () => void, onShown?: () => void): () => void {
  const origin = performance.now();
  let interval: ReturnType<typeof setInterval> | undefined;
  let resume: ReturnType<typeof setTimeout> | undefined;
  const halt = () => {
    if (resume !== undefined) clearTimeout(resume);
    if (interval !== undefined) clearInterval(interval);
    resume = interval = undefined;
  };
  const resumeOnBeat = () => {
    halt();
    const late = (performance.now() - origin) % periodMs;
    resume = setTimeout(() => {
      resume = undefined;
      interval = setInterval(tick, periodMs);
      tick();
    }, late === 0 ? 0 : periodMs - late);
  };
  const onVisibility = () => {
    if (document.hidden) {
      halt();
    } else if (resume === undefined && interval === undefined) {
      resumeOnBeat();
      onShown?.();
    }
  };
  document.addEventListener('visibilitychange', onVisibility);
  if (!document.hidden) interval = setInterval(tick, periodMs);
  return () => {
    halt();
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
