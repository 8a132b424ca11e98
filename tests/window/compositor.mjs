// Headless Wayland compositors for the real window: GNOME's (mutter), driven with
// a person's pointer and keyboard through its remote-desktop interface, and
// weston, whose screenshots show the window as drawn. Each runs on its own session bus and
// runtime folder, and stop() ends everything it started.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { programEnv, waitFor } from './harness.mjs';

const inputScript = join(import.meta.dirname, 'mutter_input.py');

// Ends a process started in its own group, with everything it started, even when
// the process itself has ended already.
async function stopGroup(child) {
  const ended = child.exitCode !== null || child.signalCode !== null ? null : once(child, 'exit');
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    return;  // no one of the group is left
  }
  await Promise.race([ended ?? sleep(500), sleep(5000)]);
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // gone already
  }
}

// Starts a compositor through `sh -c script` in a new process group, with a fresh
// runtime folder and home; waits until its socket is there.
async function startCompositor(script, name) {
  const home = mkdtempSync(join(tmpdir(), 'velmoran-home-'));
  const runtime = join(home, 'runtime');
  const env = { ...programEnv(home), XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: 'velmoran-wl' };
  mkdirSync(runtime, { mode: 0o700 });
  const child = spawn('sh', ['-c', script], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  // A test run that ends before stop() (a failed hook, an uncaught error) takes
  // the compositor with it.
  const endWithTests = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // gone already
    }
  };
  process.once('exit', endWithTests);
  let log = '';
  child.stderr.on('data', (chunk) => (log = (log + chunk).slice(-4000)));
  // The first line the compositor's script prints, if any.
  const firstLine = once(createInterface({ input: child.stdout }), 'line').then(([line]) => line);
  const stop = async () => {
    process.off('exit', endWithTests);
    await stopGroup(child);
    rmSync(home, { recursive: true, force: true });
  };
  try {
    await waitFor(() => existsSync(join(runtime, 'velmoran-wl')) || child.exitCode !== null, {
      timeout: 60000,
      what: name,
    });
    if (child.exitCode !== null) throw new Error(`${name} ended: ${log.trim()}`);
  } catch (error) {
    await stop();
    throw error;
  }
  return { env, home, firstLine, log: () => log, stop };
}

// GNOME's compositor on a virtual monitor of `width` x `height`, on a session bus
// of its own; `pointer` moves, presses and types through the remote-desktop
// interface. Its settings ask for no animations, as a desktop's accessibility
// settings can: a window then goes where the compositor puts it at once, rather
// than gliding there over a time no test can see the end of.
export async function startMutter({ width = 1920, height = 1200 } = {}) {
  const compositor = await startCompositor(
    'exec dbus-run-session -- sh -c \'echo "$DBUS_SESSION_BUS_ADDRESS"; ' +
      'gsettings set org.gnome.desktop.interface enable-animations false; ' +
      `exec mutter --headless --wayland --no-x11 --wayland-display velmoran-wl --virtual-monitor ${width}x${height}\'`,
    'mutter',
  );
  compositor.env.DBUS_SESSION_BUS_ADDRESS = await compositor.firstLine;
  let pointer;
  try {
    pointer = await startPointer(compositor.env);
  } catch (error) {
    await compositor.stop();
    throw error;
  }
  return {
    ...compositor,
    pointer,
    async stop() {
      await pointer.stop();
      await compositor.stop();
    },
  };
}

async function startPointer(env) {
  const child = spawn('/usr/bin/python3', [inputScript], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  const answers = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async (what) => {
    const { value, done } = await answers.next();
    if (done || value !== 'ok') throw new Error(`the pointer failed at ${what}: ${errors.trim()}`);
  };
  await next('start');
  const send = async (line) => {
    child.stdin.write(`${line}\n`);
    await next(line);
  };
  return {
    to: (x, y) => send(`to ${Math.round(x)} ${Math.round(y)}`),
    down: () => send('down'),
    up: () => send('up'),
    // Alt+Tab: the compositor's own window switcher brings the window back.
    switchWindow: () => send('keys 56 15'),
    async click() {
      await send('down');
      await send('up');
    },
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await Promise.race([once(child, 'exit'), sleep(3000)]);
      child.kill('SIGKILL');
    },
  };
}

// weston on a headless output of `width` x `height` logical pixels at `scale`, drawing with
// pixman; `screenshot(file)` saves the whole output as PNG.
export async function startWeston({ width = 1920, height = 1200, scale = 1 } = {}) {
  const compositor = await startCompositor(
    `exec weston --backend=headless-backend.so --use-pixman --width=${width} --height=${height} ` +
      `--scale=${scale} --debug --socket=velmoran-wl --idle-time=0`,
    'weston',
  );
  return {
    ...compositor,
    async screenshot(file) {
      const folder = mkdtempSync(join(compositor.home, 'shot-'));
      execFileSync('weston-screenshooter', [], { env: compositor.env, cwd: folder, stdio: 'ignore' });
      const [png] = readdirSync(folder).filter((name) => name.endsWith('.png'));
      if (!png) throw new Error('weston saved no screenshot');
      renameSync(join(folder, png), file);
    },
  };
}
