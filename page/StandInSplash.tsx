import { useEffect } from 'preact/hooks';
import { ScreenFrame } from './ScreenFrame';

// How long the splash sequence lasts before it hands over to the chat screen.
export const SPLASH_DURATION_MS = 3800;

interface SplashProps {
  onComplete: () => void;
}

// A plain splash: the product's name for as long as the full sequence takes.
export function StandInSplash({ onComplete }: SplashProps) {
  useEffect(() => {
    const timer = setTimeout(onComplete, SPLASH_DURATION_MS);
    return () => clearTimeout(timer);
  }, [onComplete]);

  return (
    <ScreenFrame className="stand-in-splash">
      <span>Velmoran</span>
    </ScreenFrame>
  );
}
