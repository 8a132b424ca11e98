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
