// The header's update pill: nothing while nothing is offered, then the offer, the
// download's percentage, the install under way, the restart, or the failure with
// its text as tooltip.
import { useEffect, useState } from 'preact/hooks';
import { progressPercent, UpdateController, type UpdateState } from './UpdateController';
import './UpdateBadge.css';

function Dot() {
  return <span class="update-badge-dot" aria-hidden />;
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
      return (
        <button type="button" class="update-badge update-badge-button" onClick={() => void controller.install()}>
          <Dot />
          {`UPDATE TO V${state.version}`}
        </button>
      );
    case 'downloading':
      return (
        <span class="update-badge" aria-live="polite">
          {`DOWNLOADING ${progressPercent(state.progress)}%`}
        </span>
      );
    case 'installing':
      return (
        <span class="update-badge" aria-live="polite">
          INSTALLING
        </span>
      );
    case 'ready':
      return (
        <button type="button" class="update-badge update-badge-button" onClick={() => controller.restart()}>
          <Dot />
          RESTART TO UPDATE
        </button>
      );
    case 'failed':
      return (
        <span class="update-badge" title={state.message}>
          UPDATE FAILED
        </span>
      );
  }
}
