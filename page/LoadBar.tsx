import { useEffect, useState } from 'preact/hooks';
import { max, min, round } from './math';

// The bar is drawn empty and takes its target this much later, so that its first
// fill is a transition the user sees.
export const LOAD_BAR_START_DELAY_MS = 30;

interface LoadBarProps {
  progress: number; // 0..1, clamped
  durationMs: number; // how long the fill takes to reach a new target
}

/** A thin bar that fills towards `progress` over `durationMs`. */
export function LoadBar({ progress, durationMs }: LoadBarProps) {
  const [started, setStarted] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setStarted(true), LOAD_BAR_START_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const value = started ? min(1, max(0, Number.isFinite(progress) ? progress : 0)) : 0;
  return (
    <div
      class="load-bar"
      role="progressbar"
      aria-label="Loading"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={round(value * 100)}
    >
      <div class="load-bar-fill" style={{ transform: `scaleX(${value})`, transitionDuration: `${durationMs}ms` }} />
    </div>
  );
}
