// The shipped executable on a Wayland compositor with no input seat (weston,
// headless), at display scales 1 and 2: the app id it gives the compositor, no
// warnings from where it opens, and the window as drawn, at its designed size inside the frame the
// toolkit draws around it. Screenshots go to the build folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { buildDir, launch, waitFor } from './harness.mjs';
import { startWeston } from './compositor.mjs';

const velmoran = join(buildDir, 'velmoran');

// The bounds of the window's background colour in a PNG file: the rows and columns
// that hold at least 100 of its pixels, so that a few stray ones elsewhere (the
// antialiased clock in the compositor's panel) do not count.
function backgroundBounds(file) {
  const size = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  const [width, height] = size;
  const bytes = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 256 * 1024 * 1024 });
  const inRow = new Array(height).fill(0);
  const inColumn = new Array(width).fill(0);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      if (bytes[i] !== 28 || bytes[i + 1] !== 28 || bytes[i + 2] !== 28) continue;
      inRow[y]++;
      inColumn[x]++;
    }
  }
  const span = (counts) => {
    const first = counts.findIndex((n) => n >= 100);
    return first < 0 ? 0 : counts.findLastIndex((n) => n >= 100) - first + 1;
  };
  return { width: span(inColumn), height: span(inRow) };
}

test('on weston at scales 1 and 2: the app id is the desktop entry\'s, placing asks no seat, the window keeps its size', async () => {
  for (const scale of [1, 2]) {
    const weston = await startWeston({ width: 1920, height: 1200, scale });
    // The program's requests to the compositor, as the compositor receives them.
    const app = launch(velmoran, [], { env: { ...weston.env, WAYLAND_DEBUG: 'client' } });
    try {
      await waitFor(() => /xdg_toplevel@\d+\.set_app_id\(/.test(app.stderr()), { what: 'the app id' });
      const appIds = [...app.stderr().matchAll(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((m) => m[1]);
      assert.deepEqual([...new Set(appIds)], ['com.tavrel.velmoran'], `scale ${scale}`);
      // The window as drawn, taken until it shows its background at its designed size
      // (the first frames may come before the page has painted).
      const file = join(buildDir, `wayland-scale${scale}.png`);
      const designed = { width: 1440 * scale, height: 1024 * scale };
      let drawn;
      await waitFor(async () => {
        await weston.screenshot(file);
        drawn = backgroundBounds(file);
        return drawn.width === designed.width && drawn.height === designed.height;
      }, { timeout: 60000, interval: 200, what: `the window drawn at scale ${scale}` }).catch(() => {
        assert.deepEqual(drawn, designed, `scale ${scale}`);
      });
      // Where the window opens asks nothing of a seat that is not there. (The web
      // engine still asks for the keyboard, in both of its processes.)
      assert.doesNotMatch(app.stderr(), /CRITICAL.*(gdk_seat_get_pointer|gdk_device|gdk_display_get_monitor)/, `scale ${scale}`);
    } finally {
      app.child.kill('SIGKILL');
      await app.exited;
      await weston.stop();
    }
  }
});
