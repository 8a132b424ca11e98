import { useEffect, useRef, useState } from 'preact/hooks';
import { LoadBar } from './LoadBar';
import { LogoArt } from './LogoArt';
import { useLogoReveal } from './LogoReveal';
import { ScrambleText } from './ScrambleText';
import { ScreenFrame } from './ScreenFrame';

// The emblem assembles in this time; the load bar's first fill takes as long.
export const REVEAL_DURATION_MS = 1600;
// From the emblem's completion to the hand-over; the bar's run to full takes as long.
export const COMPLETION_DELAY_MS = 2200;

// The product name settles over 1100-1700 ms, the label over 1550-1850 ms.
const NAME = { text: 'Velmoran', startMs: 1100, durationMs: 600 };
// A fixed label of the splash, not the program's version (the chat screen shows that).
const LABEL = { text: 'V1.0', startMs: 1550, durationMs: 300 };

interface SplashScreenProps {
  onComplete: () => void;
}

/**
 * What the user sees first: the emblem assembling itself, the name and label
 * unscrambling and a load bar filling. 2200 ms after the emblem is whole the
 * splash calls `onComplete`, once. Its timing is fixed: nothing is loaded.
 */
export function SplashScreen({ onComplete }: SplashScreenProps) {
  const [done, setDone] = useState(false);
  const emblem = useRef<HTMLPreElement>(null);
  const handOver = useRef(onComplete);
  handOver.current = onComplete;

  // The first function, for the life of the splash.
  const onRevealed = useRef(() => setDone(true)).current;
  useLogoReveal(emblem, LogoArt, REVEAL_DURATION_MS, onRevealed);

  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(() => handOver.current(), COMPLETION_DELAY_MS);
    return () => clearTimeout(timer);
  }, [done]);

  return (
    <ScreenFrame className="splash-panel">
      <pre class="logo splash-logo" aria-hidden ref={emblem} />
      <div class="splash-titles">
        <ScrambleText text={NAME.text} className="splash-name" startMs={NAME.startMs} durationMs={NAME.durationMs} />
        <ScrambleText
          text={LABEL.text}
          className="splash-label"
          startMs={LABEL.startMs}
          durationMs={LABEL.durationMs}
        />
      </div>
      <LoadBar progress={done ? 1 : 0.6} durationMs={done ? COMPLETION_DELAY_MS : REVEAL_DURATION_MS} />
    </ScreenFrame>
  );
}
