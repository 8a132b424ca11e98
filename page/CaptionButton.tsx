import type { ComponentChildren } from 'preact';
import { LineIcon } from './icons';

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
      <LineIcon weight="1">{children}</LineIcon>
    </button>
  );
}
