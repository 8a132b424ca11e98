import type { ComponentChildren } from 'preact';

interface ScreenFrameProps {
  children?: ComponentChildren;
  // Layout classes of the screen drawn inside, added to the inner panel.
  className?: string;
}

// The dark framed panel in which the splash and chat screens draw.
export function ScreenFrame({ children, className = '' }: ScreenFrameProps) {
  return (
    <div class="screen-frame">
      <div class={className ? `screen-panel ${className}` : 'screen-panel'}>{children}</div>
    </div>
  );
}
