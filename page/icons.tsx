import type { ComponentChildren } from 'preact';

interface LineIconProps {
  // The stroke's width, in the view box's units.
  weight: string;
  children: ComponentChildren;
}

// A 12 x 12 line drawing in its button's text colour; the button carries the name.
export function LineIcon({ weight, children }: LineIconProps) {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" stroke-width={weight} aria-hidden>
      {children}
    </svg>
  );
}

// The send button's arrow.
export function SendIcon() {
  return (
    <LineIcon weight="1.5">
      <path d="M6 10V2M2.5 5.5L6 2l3.5 3.5" />
    </LineIcon>
  );
}
