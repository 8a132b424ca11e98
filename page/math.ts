// Math's functions by their own names: the minified script then names each once,
// in a letter or two, rather than spelling out `Math.` at every use.
export const { abs, ceil, floor, hypot, imul, max, min, round } = Math;

/** `value` where it is a positive finite number, else `fallback`. */
export const positiveOr = (value: number, fallback: number): number => (value > 0 && Number.isFinite(value) ? value : fallback);
