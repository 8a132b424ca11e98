import type { ComponentChildren } from 'preact';

interface CaptionButtonProps {
  label: string;
  onClick: () => void;
  // The icon's shape, drawn in a 12 x 12 view box.
  children: ComponentChildren;
  close?: boolean;
}

export function CaptionButton({ label, onClick, children, close = false }: CaptionButtonProps) {
  return (
    <button
      type="button"
      class={close ? 'caption-button caption-close' : 'caption-button'}
      aria-label={label}
      onClick={onClick}
    >
      <svg
        width="12"
        height="12"
        viewBox="0 0 12 12"
        fill="none"
        stroke="currentColor"
        stroke-width="1"
        aria-hidden="true"
      >
        {children}
      </svg>
    </button>
  );
}
