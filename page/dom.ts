// The document's calls the page makes again and again, by short names of its own
// that the minified script spells out once.

/** The high-resolution clock, read at each call (tests set it). */
export const clockNow = (): number => performance.now();

export const newElement = <K extends keyof HTMLElementTagNameMap>(tag: K): HTMLElementTagNameMap[K] =>
  document.createElement(tag);

export const boxOf = (element: Element): DOMRect => element.getBoundingClientRect();
