// A dead web process in the real window, on the shipped program driven by real
// pointer input (xdotool): killing the program's WebKitWebProcess brings the page
// back; killing it again within a minute shows the built-in page, in the window's
// own frame, whose title bar maximizes, moves and closes the window; a process
// that keeps dying leaves a native message whose Quit button ends the program.
// WebDriver is not used here: its session ends with the web process it drives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  startDisplay, launch, findWindow, windowsNamed, windowGeometry, windowState, run, waitFor, buildDir, capture, pixelAt,
} from './harness.mjs';

// The program's WebKitWebProcess: a descendant of `programPid` other than `except`.
function webProcessOf(programPid, except = null) {
  const parentOf = new Map();
  const commands = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parentOf.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      commands.set(Number(entry), readFileSync(`/proc/${entry}/cmdline`, 'utf8'));
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = parentOf.get(pid); p; p = parentOf.get(p)) if (p === programPid) return true;
    return false;
  };
  for (const [pid, command] of commands) {
    if (pid !== except && /WebKitWebProcess/.test(command) && descends(pid)) return pid;
  }
  return null;
}

// Whether the window's pixels change over a second: a live page animates, a
// frozen one does not.
async function animates(display, id) {
  const first = capture(display, id).bytes;
  for (let i = 0; i < 10; i++) {
    await sleep(150);
    if (!capture(display, id).bytes.equals(first)) return true;
  }
  return false;
}

test('a killed web process brings the page back; killed again within a minute, the built-in page with a working title bar', async () => {
  const display = await startDisplay();
  const app = launch(join(buildDir, 'velmoran'), [], display);
  try {
    const id = await findWindow(display);
    const xdo = (...args) => run('xdotool', args.map(String), display.env);
    const maximized = () => /MAXIMIZED_VERT/.test(windowState(display, id)) && /MAXIMIZED_HORZ/.test(windowState(display, id));
    // Real clicks on the title bar's buttons, counted from the window's right edge.
    const press = async (fromRight) => {
      const { x, y, width } = windowGeometry(display, id);
      xdo('mousemove', x + width - fromRight, y + 16);
      await sleep(150);
      xdo('click', 1);
    };
    const MAXIMIZE = 46 + 23;
    const CLOSE = 23;

    const first = await waitFor(() => webProcessOf(app.child.pid), { what: 'the web process' });
    await waitFor(() => animates(display, id), { timeout: 30000, what: 'the page to draw' });
    process.kill(first, 'SIGKILL');
    await waitFor(() => /web process crashed; reloading the page/.test(app.stderr()), { what: 'the reload' });
    const second = await waitFor(() => webProcessOf(app.child.pid, first), { what: 'a new web process' });
    await waitFor(() => animates(display, id), { timeout: 30000, what: 'the page drawing again' });
    // The reloaded page has its bridge: its title bar maximizes and restores.
    await sleep(1000);
    await press(MAXIMIZE);
    await waitFor(maximized, { what: 'maximized by the reloaded page' });
    await press(MAXIMIZE);
    await waitFor(() => !maximized(), { what: 'restored by the reloaded page' });

    process.kill(second, 'SIGKILL');
    await waitFor(() => /crashed again within a minute; showing the built-in page/.test(app.stderr()),
      { what: 'the built-in page' });
    await waitFor(() => webProcessOf(app.child.pid, second), { what: 'the built-in page\'s web process' });
    // The built-in page: the window's ink-900 frame around the ink-950 panel.
    await waitFor(() => {
      const shot = capture(display, id);
      const frame = pixelAt(shot, 10, 60);
      const panel = pixelAt(shot, 60, Math.round(shot.height / 2));
      return frame.join() === '28,28,28' && panel.join() === '23,23,23';
    }, { what: 'the built-in page drawn in the theme' });

    await press(MAXIMIZE);
    await waitFor(maximized, { what: 'maximized by the built-in page' });
    await press(MAXIMIZE);
    await waitFor(() => !maximized(), { what: 'restored by the built-in page' });
    // A drag on the title bar moves the window.
    const before = windowGeometry(display, id);
    const grab = { x: before.x + 300, y: before.y + 16 };
    xdo('mousemove', grab.x, grab.y);
    await sleep(150);
    xdo('mousedown', 1);
    for (let step = 1; step <= 10; step++) {
      xdo('mousemove', grab.x + step * 8, grab.y + step * 5);
      await sleep(40);
    }
    xdo('mouseup', 1);
    await waitFor(() => {
      const now = windowGeometry(display, id);
      return Math.abs(now.x - before.x - 80) <= 3 && Math.abs(now.y - before.y - 50) <= 3;
    }, { what: 'the window moved by its title bar' });

    // The close button ends the program with 0.
    await press(CLOSE);
    const { code } = await Promise.race([app.exited, sleep(20000).then(() => ({ code: 'still running' }))]);
    assert.equal(code, 0);
  } finally {
    app.child.kill('SIGKILL');
    await display.stop();
  }
});

test('a web process that keeps dying leaves a message whose Quit button ends the program', async () => {
  const display = await startDisplay();
  const app = launch(join(buildDir, 'velmoran'), [], display);
  try {
    const id = await findWindow(display);
    let pid = await waitFor(() => webProcessOf(app.child.pid), { timeout: 30000, what: 'the web process' });
    // Each new one killed once it has settled, until the program stops trying.
    const gaveUp = () => /it keeps ending/.test(app.stderr());
    for (let kills = 0; !gaveUp(); kills++) {
      assert.ok(kills < 12, `still retrying after ${kills} deaths:\n${app.stderr()}`);
      // A web process killed while it is still being started takes the program
      // down with it, inside the web view: give each one time to settle.
      await sleep(1500);
      process.kill(pid, 'SIGKILL');
      const dead = pid;
      pid = await waitFor(() => (gaveUp() ? -1 : webProcessOf(app.child.pid, dead)), { what: 'the next web process' })
        .catch((error) => assert.fail(`${error.message} after ${kills + 1} deaths:\n${app.stderr()}`));
    }
    const message = await waitFor(() => windowsNamed(display).find((w) => w !== id), { what: 'the message' });
    run('xdotool', ['windowactivate', '--sync', message], display.env);
    // A real key press on the focused message: Return answers with its Quit button.
    run('xdotool', ['key', 'Return'], display.env);
    const { code } = await Promise.race([app.exited, sleep(20000).then(() => ({ code: 'still running' }))]);
    assert.equal(code, 0);
  } finally {
    app.child.kill('SIGKILL');
    await display.stop();
  }
});
