import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { pickScrambleGlyph, ScrambleText, scrambleSetFor, scrambledText, settleTime } from '../../page/ScrambleText';
import { type Mounted, mount } from './mount';
import { preferReducedMotion, type SteppedClock, stopSteppedClock, useSteppedClock } from './steppedClock';

const LOWER = 'abcdefghijklmnopqrstuvwxyz';
const UPPER = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const DIGITS = '0123456789';

describe('scrambleSetFor', () => {
  test.each([
    ['a', LOWER],
    ['z', LOWER],
    ['A', UPPER],
    ['Z', UPPER],
    ['0', DIGITS],
    ['9', DIGITS],
    ['.', null],
    [' ', null],
    ['é', null],
    ['-', null],
  ])('%j has %j', (ch, alphabet) => {
    expect(scrambleSetFor(ch)).toBe(alphabet);
  });
});

describe('pickScrambleGlyph', () => {
  test.each([
    [0, 'f', '3'],
    [1, 'y', '6'],
    [7, 'a', '0'],
  ])('seed %i gives %s of the letters and %s of the digits', (seed, letter, digit) => {
    expect(pickScrambleGlyph(LOWER, seed)).toBe(letter);
    expect(pickScrambleGlyph(DIGITS, seed)).toBe(digit);
  });

  test('takes the low 32 bits of large seeds', () => {
    expect(pickScrambleGlyph(LOWER, 2 ** 32)).toBe(pickScrambleGlyph(LOWER, 0));
    expect(pickScrambleGlyph(LOWER, 2 ** 32 + 7)).toBe('a');
  });
});

describe('settle times', () => {
  test('the name settles at 1175 to 1700 ms, the label at 1625 to 1850 ms', () => {
    expect([...Array(8).keys()].map((i) => settleTime(i, 8, 1100, 600))).toEqual([
      1175, 1250, 1325, 1400, 1475, 1550, 1625, 1700,
    ]);
    expect([...Array(4).keys()].map((i) => settleTime(i, 4, 1550, 300))).toEqual([1625, 1700, 1775, 1850]);
  });

  test('nothing of the name shows before 875 ms, and its first character scrambles from then', () => {
    const name = [...'Velmoran'];
    expect(scrambledText(name, 874, 17, 1100, 600).text).toBe('');
    const at875 = scrambledText(name, 875, 17, 1100, 600);
    expect(at875.text).toHaveLength(1);
    expect(UPPER).toContain(at875.text);
    expect(at875.settled).toBe(0);
  });

  test('the label\'s "." shows as itself from 1475 ms', () => {
    const label = [...'V1.0'];
    expect(scrambledText(label, 1474, 3, 1550, 300).text).toHaveLength(2);
    const shown = scrambledText(label, 1475, 3, 1550, 300).text;
    expect(shown).toHaveLength(3);
    expect(shown[2]).toBe('.');
  });
});

describe('ScrambleText', () => {
  let clock: SteppedClock;
  let page: Mounted | undefined;
  const paragraph = () => page!.root.querySelector('p')!;
  const shown = () => paragraph().lastElementChild!.textContent!;

  beforeEach(() => {
    clock = useSteppedClock();
  });
  afterEach(async () => {
    await page?.unmount();
    page = undefined;
    stopSteppedClock();
  });

  test('an invisible, hidden copy of the whole text sizes the element from the start', async () => {
    preferReducedMotion(false);
    page = await mount(<ScrambleText text="Velmoran" className="splash-name" startMs={1100} durationMs={600} />);
    const copy = paragraph().firstElementChild as HTMLElement;
    expect(copy.textContent).toBe('Velmoran');
    expect(copy.getAttribute('aria-hidden')).toBe('true');
    expect(copy.style.visibility).toBe('hidden');
    expect(paragraph().classList.contains('splash-name')).toBe(true);
    expect(paragraph().style.whiteSpace).toBe('nowrap');
    expect(shown()).toBe('');
  });

  test('grows from the left: every character drawn has all those before it, settled ones as themselves', async () => {
    preferReducedMotion(false);
    page = await mount(<ScrambleText text="Velmoran" startMs={1100} durationMs={600} />);
    const word = 'Velmoran';
    let longest = 0;
    for (let t = 16; t <= 1800; t += 16) {
      await clock.frameAt(t);
      const text = shown();
      expect(text.length).toBeGreaterThanOrEqual(longest);
      longest = text.length;
      for (let i = 0; i < text.length; i++) {
        if (t >= settleTime(i, 8, 1100, 600)) expect(text[i]).toBe(word[i]);
        else expect(scrambleSetFor(word[i])).toContain(text[i]);
      }
    }
    expect(shown()).toBe(word);
    expect(clock.pendingFrames()).toBe(0);
  });

  test('settles by time, not by frame count, when frames come late', async () => {
    preferReducedMotion(false);
    page = await mount(<ScrambleText text="V1.0" startMs={1550} durationMs={300} />);
    await clock.frameAt(1000);
    expect(shown()).toBe('');
    await clock.frameAt(1860);
    expect(shown()).toBe('V1.0');
  });

  test('restarts when its text changes, and not when only its class does', async () => {
    preferReducedMotion(false);
    page = await mount(<ScrambleText text="V1.0" startMs={100} durationMs={300} />);
    await clock.framesTo(600);
    expect(shown()).toBe('V1.0');
    await act(() => render(<ScrambleText text="V1.0" className="other" startMs={100} durationMs={300} />, page!.root));
    expect(shown()).toBe('V1.0');
    await act(() => render(<ScrambleText text="V2.0" className="other" startMs={100} durationMs={300} />, page!.root));
    expect(shown()).toBe('');
    await clock.framesTo(1100);
    expect(shown()).toBe('V2.0');
  });

  test('with reduced motion the whole text shows at once and no frame is requested', async () => {
    preferReducedMotion(true);
    page = await mount(<ScrambleText text="Velmoran" startMs={1100} durationMs={600} />);
    expect(shown()).toBe('Velmoran');
    expect(clock.pendingFrames()).toBe(0);
  });

  test('removed while scrambling, it leaves no frame behind', async () => {
    preferReducedMotion(false);
    page = await mount(<ScrambleText text="Velmoran" startMs={1100} durationMs={600} />);
    await clock.framesTo(1200);
    await page.unmount();
    page = undefined;
    expect(clock.pendingFrames()).toBe(0);
  });
});
