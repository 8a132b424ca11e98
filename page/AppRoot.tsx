import { useCallback, useEffect, useState } from 'preact/hooks';
import { ChatScreen } from './ChatScreen';
import { SplashScreen } from './SplashScreen';
import { TitleBar } from './TitleBar';

export type RootPhase = 'splash' | 'leaving' | 'ready';

// The splash fades out in 500 ms; if no transition end reaches the overlay, this
// brings the chat screen to itself anyway.
const LEAVING_FALLBACK_MS = 600;

export function AppRoot() {
  const [phase, setPhase] = useState<RootPhase>('splash');

  // One callback for the life of the root; phases only ever move forward.
  const onComplete = useCallback(() => {
    setPhase((current) => (current === 'splash' ? 'leaving' : current));
  }, []);

  useEffect(() => {
    if (phase !== 'leaving') return;
    const timer = setTimeout(() => setPhase('ready'), LEAVING_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [phase]);

  // The overlay's own fade or any transition inside it ends the fade; during the
  // splash (the emblem dimming, for one) such endings mean nothing.
  const onTransitionEnd = () => {
    setPhase((current) => (current === 'leaving' ? 'ready' : current));
  };

  return (
    <div class="app-root">
      <TitleBar />
      <div class="app-content">
        {phase !== 'splash' && <ChatScreen />}
        {phase !== 'ready' && (
          <div
            class={phase === 'leaving' ? 'splash-overlay splash-overlay-leaving' : 'splash-overlay'}
            onTransitionEnd={onTransitionEnd}
          >
            <SplashScreen onComplete={onComplete} />
          </div>
        )}
      </div>
    </div>
  );
}
