// The real window under Xvfb: a private X display with openbox, the program
// started on it, and the window read back through xdotool, xprop and xwd/import.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const root = resolve(import.meta.dirname, '../..');
export const buildDir = process.env.VELMORAN_BUILD_DIR ?? join(root, 'build');

export async function waitFor(probe, { timeout = 20000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

function freeDisplayNumber() {
  for (let n = 100 + Math.floor(Math.random() * 300); ; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
}

// The program's environment on a test display: a fresh profile folder for every
// run, so nothing carries over between tests.
export function programEnv(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    // The shipped build checks the product's update server at start; tests keep
    // that on this machine: a proxy on a closed loopback port refuses it at once.
    // Servers the tests start themselves on loopback are reached directly.
    https_proxy: 'http://127.0.0.1:9',
    HTTPS_PROXY: 'http://127.0.0.1:9',
    no_proxy: '127.0.0.1,localhost',
    NO_PROXY: '127.0.0.1,localhost',
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

// Starts Xvfb (and openbox unless { windowManager: false }) on a free display.
export async function startDisplay({ width = 1920, height = 1200, windowManager = true } = {}) {
  const display = `:${freeDisplayNumber()}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: 'ignore',
  });
  const home = mkdtempSync(join(tmpdir(), 'velmoran-home-'));
  const env = { ...programEnv(home), DISPLAY: display };
  let wm = null;
  // A loaded machine can take a while; a display that never comes up is not left behind.
  try {
    await waitFor(() => run('xdpyinfo', [], env) !== null, { timeout: 60000, what: `X display ${display}` });
    if (windowManager) {
      // On a loaded machine openbox now and then gives up while starting: start it again.
      let wmErrors = '';
      const startWm = () => {
        wm = spawn('openbox', [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
        wm.stderr.on('data', (chunk) => (wmErrors = (wmErrors + chunk).slice(-2000)));
      };
      startWm();
      await waitFor(
        () => {
          if (wm.exitCode !== null || wm.signalCode !== null) startWm();
          return (run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], env) ?? '').includes('window id');
        },
        { timeout: 60000, interval: 200, what: 'openbox' },
      ).catch((error) => {
        throw new Error(`${error.message}${wmErrors ? `: ${wmErrors.trim()}` : ''}`);
      });
    }
  } catch (error) {
    wm?.kill();
    xvfb.kill();
    rmSync(home, { recursive: true, force: true });
    throw error;
  }
  return {
    display,
    env,
    home,
    async stop() {
      wm?.kill();
      xvfb.kill();
      await sleep(100);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Runs a command synchronously; its stdout, or null when it fails.
export function run(command, args, env) {
  try {
    return execFileSync(command, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
}

// Starts a program on the display; `exited` settles with { code, signal }.
export function launch(executable, args, display) {
  const child = spawn(executable, args, { env: display.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited, stderr: () => stderr };
}

// The visible windows titled exactly `name` (of one process, given its pid).
// xdotool matches names regardless of case, and the toolkit's own helper windows
// (a 1 x 1 drag-and-drop window, say) carry the program's lower-case name.
export function windowsNamed(display, name = 'Velmoran', pid = undefined) {
  const args = ['search', '--onlyvisible', ...(pid ? ['--pid', String(pid)] : []), '--name', `^${name}$`];
  const ids = run('xdotool', args, display.env)?.trim();
  if (!ids) return [];
  return ids.split('\n').filter((id) => run('xdotool', ['getwindowname', id], display.env)?.replace(/\n$/, '') === name);
}

export async function findWindow(display, name = 'Velmoran', timeout = 30000) {
  return waitFor(() => windowsNamed(display, name)[0] ?? null, { timeout, what: `window "${name}"` });
}

export function windowGeometry(display, id) {
  const text = run('xdotool', ['getwindowgeometry', '--shell', id], display.env) ?? '';
  const get = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, 'm').exec(text)?.[1] ?? NaN);
  return { x: get('X'), y: get('Y'), width: get('WIDTH'), height: get('HEIGHT') };
}

export function windowState(display, id) {
  return run('xprop', ['-id', id, '_NET_WM_STATE'], display.env) ?? '';
}

// The window's pixels as raw RGB bytes, with its size.
export function capture(display, id) {
  const { width, height } = windowGeometry(display, id);
  const bytes = execFileSync('import', ['-silent', '-window', id, '-depth', '8', 'rgb:-'], {
    env: display.env,
    maxBuffer: 64 * 1024 * 1024,
  });
  return { width, height, bytes };
}

// How many pixels of a capture are light (any channel above `threshold`).
export function lightPixels({ bytes }, threshold = 200) {
  let count = 0;
  for (let i = 0; i + 2 < bytes.length; i += 3) {
    if (bytes[i] > threshold && bytes[i + 1] > threshold && bytes[i + 2] > threshold) count++;
  }
  return count;
}

export function pixelAt({ width, bytes }, x, y) {
  const i = (y * width + x) * 3;
  return [bytes[i], bytes[i + 1], bytes[i + 2]];
}

export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

// ---- WebDriver: the automation executable driven through WebKitWebDriver ----

export const automationBinary = join(buildDir, 'velmoran_automation');

async function freePort() {
  const { createServer } = await import('node:net');
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// Starts WebKitWebDriver on the display and opens a session on the automation
// executable. The program runs through a small wrapper that records its exit
// status, read with `exitStatus()`.
export async function startSession(display, { binary = automationBinary, timeout = 60000 } = {}) {
  const { writeFileSync, readFileSync, chmodSync } = await import('node:fs');
  const work = mkdtempSync(join(tmpdir(), 'velmoran-session-'));
  const statusFile = join(work, 'status');
  const stderrFile = join(work, 'stderr');
  const wrapper = join(work, 'velmoran-wrapper');
  writeFileSync(wrapper, `#!/bin/sh\n"${binary}" "$@" 2>>"${stderrFile}"\necho $? > "${statusFile}"\n`);
  chmodSync(wrapper, 0o755);

  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: display.env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (chunk) => (driverLog += chunk));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => {
      try {
        return (await fetch(`${base}/status`)).ok;
      } catch {
        return false;
      }
    },
    { what: 'WebKitWebDriver' },
  );

  async function request(method, path, body, ms = timeout) {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(ms),
    });
    const data = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(data.value)}`);
    return data.value;
  }

  const created = await request('POST', '/session', {
    capabilities: {
      alwaysMatch: { browserName: 'velmoran', 'webkitgtk:browserOptions': { binary: wrapper, args: [] } },
    },
  });
  const session = `/session/${created.sessionId}`;

  return {
    request,
    // Runs `script` (a function body) in the page; its return value.
    execute: (script, args = []) => request('POST', `${session}/execute/sync`, { script, args }),
    // Runs `script` with a callback as its last argument; the value passed to it.
    executeAsync: (script, args = []) => request('POST', `${session}/execute/async`, { script, args }),
    navigate: (url) => request('POST', `${session}/url`, { url }),
    url: () => request('GET', `${session}/url`),
    switchToFrame: (id) => request('POST', `${session}/frame`, { id }),
    findElement: (css) => request('POST', `${session}/element`, { using: 'css selector', value: css }),
    setScriptTimeout: (ms) => request('POST', `${session}/timeouts`, { script: ms }),
    // The program's exit status once it has ended, else null.
    exitStatus() {
      try {
        return Number(readFileSync(statusFile, 'utf8').trim());
      } catch {
        return null;
      }
    },
    driverLog: () => driverLog,
    // What the program has written to its standard error stream so far.
    programStderr() {
      try {
        return readFileSync(stderrFile, 'utf8');
      } catch {
        return '';
      }
    },
    async stop() {
      try {
        await request('DELETE', session, undefined, 10000);
      } catch {
        // the program may be gone already
      }
      driver.kill();
      await new Promise((done) => (driver.exitCode !== null ? done() : driver.once('exit', done)));
      rmSync(work, { recursive: true, force: true });
    },
  };
}

// Waits until the page is loaded and its bridge is ready.
export async function waitForPage(session) {
  await waitFor(
    async () => {
      try {
        return await session.execute('return document.readyState === "complete" && location.protocol;');
      } catch {
        return false;
      }
    },
    { what: 'the page' },
  );
}

// invokeHost from the page: { ok, value } or { ok: false, error }, or
// { pending: true } when no answer came within `ms`.
export function invoke(session, command, args, ms = 10000) {
  return session.executeAsync(
    `const [command, args, ms, done] = arguments;
     const timer = setTimeout(() => done({ pending: true }), ms);
     const call = args === null ? hostBridge.send(command) : hostBridge.send(command, args);
     call.then((value) => { clearTimeout(timer); done({ ok: true, value }); },
               (error) => { clearTimeout(timer); done({ ok: false, error }); });`,
    [command, args ?? null, ms],
  );
}

// Changes one pixel in the page's top left corner (the title bar's, away from what
// the tests read) to a colour next to its own, and waits until the window has drawn
// again (the test executable's draw counter): every repaint the page made before
// has been counted by then. Returns the draw count just before.
export async function probeRepaint(session) {
  const draws = async () => (await invoke(session, 'test_draw_count', {})).value;
  const start = await draws();
  await session.execute(`let probe = document.getElementById('repaint-probe');
    if (!probe) {
      probe = document.createElement('div');
      probe.id = 'repaint-probe';
      probe.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; pointer-events: none; z-index: 2147483647';
      document.body.append(probe);
    }
    probe.style.background = probe.style.background === 'rgb(28, 28, 29)' ? 'rgb(29, 28, 28)' : 'rgb(28, 28, 29)';`);
  await waitFor(async () => (await draws()) > start, { timeout: 60000, what: 'a probe repaint' });
  return start;
}

// page/host.ts bundled as a plain script that defines `__pageHost` (isHosted,
// invokeHost, HostChannel), to run the page's own bridge code in the real window;
// or another page module, under a global of its own.
export async function pageHostScript(module = 'host.ts', name = '__pageHost') {
  const { pathToFileURL } = await import('node:url');
  const rolldown = await import(pathToFileURL(join(root, 'page/node_modules/rolldown/dist/index.mjs')).href);
  const bundle = await rolldown.rolldown({ input: join(root, 'page', module), logLevel: 'silent' });
  const { output } = await bundle.generate({ format: 'iife', name });
  await bundle.close();
  // WebDriver runs a script as a function body: make the result a global.
  return `${output[0].code}\nglobalThis.${name} = ${name};`;
}

// Answers of the other origin that a web view would save as files rather than show.
export const downloadAnswers = {
  '/attachment': { 'content-type': 'text/plain', 'content-disposition': 'attachment; filename="report.txt"' },
  '/attachment-page': { 'content-type': 'text/html', 'content-disposition': 'Attachment; filename=page.html' },
  '/binary': { 'content-type': 'application/octet-stream' },
};

// A page of another origin, served on the loopback interface: { origin, server }.
// The paths of `downloadAnswers` answer a few bytes with their headers.
export async function serveOtherOrigin() {
  const server = createServer((request, response) => {
    const download = downloadAnswers[request.url];
    if (download) {
      response.writeHead(200, download);
      response.end('saved bytes\n');
      return;
    }
    response.setHeader('content-type', 'text/html');
    response.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { origin: `http://127.0.0.1:${server.address().port}`, server };
}

// A private session bus with the accessibility bus on it, as a desktop session has:
// { env } to add to a program's environment, and stop(), which ends both.
export async function startAccessibilityBus() {
  const bus = spawn(
    'dbus-run-session',
    ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec /usr/libexec/at-spi-bus-launcher --launch-immediately'],
    { detached: true, stdio: ['ignore', 'pipe', 'ignore'] },
  );
  const ended = new Promise((done) => bus.once('exit', done));
  const stop = async () => {
    try {
      process.kill(-bus.pid, 'SIGTERM');
    } catch {
      // ended already
    }
    await ended;
  };
  try {
    const address = await new Promise((resolveAddress, reject) => {
      bus.stdout.once('data', (line) => resolveAddress(String(line).trim()));
      bus.once('exit', () => reject(new Error('the session bus ended before it started')));
      setTimeout(() => reject(new Error('timed out waiting for the session bus')), 30000);
    });
    return { env: { DBUS_SESSION_BUS_ADDRESS: address }, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
