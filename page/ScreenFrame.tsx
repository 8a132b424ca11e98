import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

interface ScreenFrameProps {
  children?: ComponentChildren;
  // Layout classes of the screen drawn inside, added to the inner panel.
  className?: string;
}

// The dark framed panel in which the splash and chat screens draw.
export function ScreenFrame({ children, className = '' }: ScreenFrameProps) {
  const frame = useRef<HTMLDivElement>(null);

  // The emblems take their sizes from the panel's height (ScreenFit.css). The engine
  // that zooms the page for the desktop's text scaling resolves container and
  // viewport units in font sizes against the zoomed size, so they would come out
  // too large: the panel's height (the frame's content box) is handed to the style
  // sheet as plain pixels instead, measured whenever it changes.
  useLayoutEffect(() => {
    const element = frame.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(([entry]) => {
      element.style.setProperty('--panel-height', `${entry.contentRect.height}px`);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  return (
    <div class="screen-frame" ref={frame}>
      <div class={className ? `screen-panel ${className}` : 'screen-panel'}>{children}</div>
    </div>
  );
}
