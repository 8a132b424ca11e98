import { useEffect, useRef, useState } from 'preact/hooks';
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
  const onComplete = useRef(() => {
    setPhase((current) => (current === 'splash' ? 'leaving' : current));
  }).current;

  useEffect(() => {
    if (phase !== 'leaving') return;
    const timer = setTimeout(() => setPhase('ready'), LEAVING_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [phase]);

  // Only the end of the overlay's own fade ends it. Transitions inside the splash
  // (the load bar's run to full ends just as the fade begins) bubble up here too and
  // must not cut the fade short; during the splash no ending means anything.
  const onTransitionEnd = (event: TransitionEvent) => {
    if (event.target !== event.currentTarget || event.propertyName !== 'opacity') return;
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
