// The six glyphs the emblem is drawn with, from the lightest to the heaviest. The
// emblem's animators scramble and flicker it with them, picking by position.
import { floor } from './math';

export const GlyphRamp = '.:+*#@';

/** A glyph of the ramp for a uniform random number r in [0, 1). */
export function rampGlyph(r: number): string {
  return GlyphRamp[floor(r * GlyphRamp.length)];
}
