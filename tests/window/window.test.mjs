// The shipped executable's one window, as a user and the window manager see it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  buildDir, startDisplay, launch, findWindow, windowsNamed, windowGeometry, capture, lightPixels, pixelAt, run, waitFor,
} from './harness.mjs';

const velmoran = join(buildDir, 'velmoran');
const isBackground = ([r, g, b]) => Math.abs(r - 28) <= 3 && Math.abs(g - 28) <= 3 && Math.abs(b - 28) <= 3;

test('opens one dark window titled "Velmoran" and ends with status 0 when the window manager closes it', async () => {
  const display = await startDisplay();
  const app = launch(velmoran, [], display);
  try {
    const id = await findWindow(display);
    assert.equal(windowsNamed(display).length, 1, 'exactly one window');
    // The class names the desktop entry's StartupWMClass; the instance is the app id.
    assert.equal(run('xprop', ['-id', id, 'WM_CLASS'], display.env)?.trim(),
      'WM_CLASS(STRING) = "com.tavrel.velmoran", "Velmoran"');
    // The designed size, centred on the 1920 x 1200 screen.
    assert.deepEqual(windowGeometry(display, id), { x: 240, y: 88, width: 1440, height: 1024 });

    // From the first capture on, through the page's load and the splash: the
    // background colour, never a light frame.
    const shots = [];
    const end = Date.now() + 6000;
    while (Date.now() < end) {
      shots.push(capture(display, id));
      await sleep(150);
    }
    assert.ok(isBackground(pixelAt(shots[0], 5, 5)), `first capture corner ${pixelAt(shots[0], 5, 5)}`);
    for (const [i, shot] of shots.entries()) {
      const light = lightPixels(shot) / (shot.width * shot.height);
      assert.ok(light < 0.02, `capture ${i} is ${(light * 100).toFixed(1)}% light`);
      assert.ok(isBackground(pixelAt(shot, shot.width - 3, shot.height - 3)), `capture ${i} corner`);
    }

    run('wmctrl', ['-i', '-c', id], display.env);
    const { code, signal } = await app.exited;
    assert.equal(signal, null);
    assert.equal(code, 0);
  } finally {
    app.child.kill('SIGKILL');
    await display.stop();
  }
});

test('shrinking stops at 1024 x 720 and there is no upper bound', async () => {
  const display = await startDisplay({ width: 2600, height: 1800 });
  const app = launch(velmoran, [], display);
  try {
    const id = await findWindow(display);
    run('xdotool', ['windowsize', id, '600', '400'], display.env);
    await waitFor(() => windowGeometry(display, id).width === 1024, { what: 'the minimum width' });
    assert.equal(windowGeometry(display, id).height, 720);
    run('xdotool', ['windowsize', id, '2400', '1700'], display.env);
    await waitFor(() => windowGeometry(display, id).width === 2400, { what: 'a large width' });
    assert.equal(windowGeometry(display, id).height, 1700);
  } finally {
    app.child.kill('SIGKILL');
    await app.exited;
    await display.stop();
  }
});

test('on a screen with too little room it opens inside it, centred, at display scales 1 and 2', async () => {
  const screens = [
    // 1280 x 800: the screen less a 24 px margin on each side.
    { width: 1280, height: 800, scale: 1, opens: { x: 24, y: 24, width: 1232, height: 752 }, smallest: [1024, 720] },
    // 1920 x 1200 at scale 2 is 960 x 600 logical pixels, too small for the usual
    // minimum, which shrinks with it; X reports device pixels.
    { width: 1920, height: 1200, scale: 2, opens: { x: 48, y: 48, width: 1824, height: 1104 }, smallest: [1824, 1104] },
  ];
  for (const screen of screens) {
    const display = await startDisplay({ width: screen.width, height: screen.height });
    const app = launch(velmoran, [], { ...display, env: { ...display.env, GDK_SCALE: String(screen.scale) } });
    try {
      const id = await findWindow(display);
      const what = `${screen.width}x${screen.height} at scale ${screen.scale}`;
      await waitFor(() => windowGeometry(display, id).width === screen.opens.width, { what: `the width on ${what}` });
      assert.deepEqual(windowGeometry(display, id), screen.opens, what);
      run('xdotool', ['windowsize', id, '400', '300'], display.env);
      await waitFor(() => windowGeometry(display, id).width === screen.smallest[0], { what: `the minimum on ${what}` });
      assert.equal(windowGeometry(display, id).height, screen.smallest[1], what);
    } finally {
      app.child.kill('SIGKILL');
      await app.exited;
      await display.stop();
    }
  }
});

test('a window that cannot be set up ends the process through fail-fast with its message', async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const app = launch(velmoran, [], { env });
  const { code, signal } = await app.exited;
  assert.equal(code, null);
  assert.equal(signal, 'SIGABRT');
  assert.match(app.stderr(), /^Failed to setup app: .+\n {2}at .+application\.cpp:\d+\n/m);
});
