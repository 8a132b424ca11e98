// The header's update pill: nothing while nothing is offered, then the offer, the
// download's percentage, the install under way, the restart, or the failure with
// its text as tooltip.
import { useEffect, useState } from 'preact/hooks';
import { progressPercent, UpdateController, type UpdateState } from './UpdateController';
import './UpdateBadge.css';

// What the user can start: the dot, then what it does.
function Action({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button type="button" class="update-badge update-badge-button" onClick={onClick}>
      <span class="update-badge-dot" aria-hidden />
      {children}
    </button>
  );
}

// A step under way, read out as it changes.
function Step({ children }: { children: string }) {
  return (
    <span class="update-badge" aria-live="polite">
      {children}
    </span>
  );
}

export function UpdateBadge() {
  const [state, setState] = useState<UpdateState>({ status: 'idle' });
  const [controller] = useState(() => new UpdateController(setState));

  useEffect(() => {
    controller.start();
    return () => controller.stop();
  }, [controller]);

  switch (state.status) {
    case 'idle':
      return null;
    case 'available':
      return <Action onClick={() => void controller.install()}>{`UPDATE TO V${state.version}`}</Action>;
    case 'downloading':
      return <Step>{`DOWNLOADING ${progressPercent(state.progress)}%`}</Step>;
    case 'installing':
      return <Step>INSTALLING</Step>;
    case 'ready':
      return <Action onClick={() => controller.restart()}>RESTART TO UPDATE</Action>;
    case 'failed':
      return (
        <span class="update-badge" title={state.message}>
          UPDATE FAILED
        </span>
      );
  }
}
