import { CaptionButton } from './CaptionButton';
import { detectPlatform } from './detectPlatform';
import { invokeHost, isHosted } from './host';

type WindowCommand = 'window_minimize' | 'window_toggle_maximize' | 'window_close';

// The page's own window, as the host names it; none outside the host.
function windowLabel(): string | undefined {
  return isHosted() ? globalThis.hostBridge?.windowLabel : undefined;
}

export function TitleBar() {
  const macos = detectPlatform() === 'macos';
  const label = windowLabel();

  // Fire and forget: the window's own reaction is the only visible effect, and a
  // refused command changes nothing on the page.
  const send = (command: WindowCommand) => () => {
    if (label === undefined) return;
    invokeHost(command, { label }).catch(() => {});
  };

  return (
    <header class={macos ? 'title-bar title-bar-macos' : 'title-bar'} data-drag-region="true">
      <div class="title-label">VELMORAN</div>
      {!macos && (
        <>
          <CaptionButton label="Minimize" onClick={send('window_minimize')}>
            <path d="M1 6h10" shape-rendering="crispEdges" />
          </CaptionButton>
          <CaptionButton label="Maximize" onClick={send('window_toggle_maximize')}>
            <rect x="1.5" y="1.5" width="9" height="9" shape-rendering="crispEdges" />
          </CaptionButton>
          <CaptionButton label="Close" onClick={send('window_close')} close>
            <path d="M1.5 1.5l9 9M10.5 1.5l-9 9" />
          </CaptionButton>
        </>
      )}
    </header>
  );
}
