import { afterEach, describe, expect, test, vi } from 'vitest';
import { GlyphRamp, rampGlyph } from '../../page/GlyphRamp';
import { prefersReducedMotion, writeText } from '../../page/motion';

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
