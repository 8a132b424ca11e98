// The window keeps the application's own page, driven through WebDriver with real
// pointer input (xdotool): files and links dropped from another program's window,
// clicked links, window.open and script navigations leave the page in place, web
// links reach the default browser's opener (a stub xdg-open on PATH that records
// its argument), and a killed web process brings the page back, then the built-in
// page with a working title bar when it dies again within a minute.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { chmodSync, readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  startDisplay, startSession, waitForPage, invoke, findWindow, windowGeometry, windowState, run, waitFor, launch,
  tempDir, buildDir, automationBinary, capture, pixelAt,
} from './harness.mjs';

let display;
let session;
let id;
let server;
let otherOrigin;
let stubDir;
let openerLog;

const xdo = (...args) => run('xdotool', args.map(String), display.env);
const opened = () => {
  try {
    return readFileSync(openerLog, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};
const appInfo = { version: '0.1.0', debug: false };

before(async () => {
  display = await startDisplay();
  // The platform layer's opener is xdg-open on PATH: this one records its argument.
  stubDir = tempDir('velmoran-opener-');
  openerLog = join(stubDir, 'opened.log');
  writeFileSync(join(stubDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${openerLog}"\n`);
  chmodSync(join(stubDir, 'xdg-open'), 0o755);
  display.env.PATH = `${stubDir}:${display.env.PATH}`;
  session = await startSession(display);
  await session.setScriptTimeout(60000);
  await waitForPage(session);
  id = await findWindow(display);
  server = createServer((request, response) => {
    response.setHeader('content-type', 'text/html');
    response.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  otherOrigin = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  await session?.stop();
  server?.close();
  await display?.stop();
  if (stubDir) run('rm', ['-rf', stubDir]);
});

// A mark on the page that a navigation or a reload would lose.
const markPage = () => session.execute('window.__kept = "kept"; return location.href');
const pageState = () => session.execute('return [location.href, window.__kept ?? null, document.title]');

test('files and a link dropped from another program are reported to the page, which stays in place', async () => {
  const href = await markPage();
  await session.execute(`window.__drops = [];
    window.addEventListener('velmoran-drag-drop', (e) => __drops.push(e.detail));`);
  const source = launch(
    join(buildDir, 'velmoran_drag_source'),
    ['file:///tmp/velmoran%20drop/report.txt', 'https://example.com/dragged', 'file:///etc/hostname'],
    display,
  );
  try {
    const sourceId = await findWindow(display, 'velmoran-drag-source');
    const from = windowGeometry(display, sourceId);
    const to = windowGeometry(display, id);
    // A real drag: press in the source window, travel, release over the page.
    const start = { x: from.x + 40, y: from.y + 40 };
    const end = { x: to.x + Math.round(to.width / 2), y: to.y + Math.round(to.height / 2) };
    xdo('mousemove', start.x, start.y);
    await sleep(200);
    xdo('mousedown', 1);
    for (let step = 1; step <= 20; step++) {
      xdo('mousemove', Math.round(start.x + ((end.x - start.x) * step) / 20), Math.round(start.y + ((end.y - start.y) * step) / 20));
      await sleep(50);
    }
    await sleep(300);
    xdo('mouseup', 1);
    const drops = await waitFor(
      () => session.execute('return __drops.some((d) => d.type === "drop") && __drops'),
      { what: 'the drop reported to the page' },
    );
    const types = drops.map((d) => d.type);
    assert.equal(types[0], 'enter');
    assert.ok(types.includes('over'), types.join());
    const drop = drops.find((d) => d.type === 'drop');
    assert.deepEqual(drop.paths, ['/tmp/velmoran drop/report.txt', '/etc/hostname']);
    assert.ok(Math.abs(drop.position.x - (end.x - to.x)) <= 2 && Math.abs(drop.position.y - (end.y - to.y)) <= 2,
      JSON.stringify(drop.position));
  } finally {
    source.child.kill();
  }
  assert.deepEqual(await pageState(), [href, 'kept', 'Velmoran']);
  assert.deepEqual(opened(), [], 'a drop opens nothing');
});

test('clicked links and window.open stay in the window: web links go to the browser, others nowhere', async () => {
  const href = await markPage();
  // Four big targets across the page, above everything else.
  await session.execute(`
    const place = (el, i) => {
      el.style.cssText = 'position:fixed;left:' + (100 + i * 220) + 'px;top:300px;width:200px;height:120px;' +
        'z-index:2147483647;background:#345;color:#fff;display:block';
      document.body.appendChild(el);
    };
    const link = (id, href, target) => {
      const a = document.createElement('a');
      a.id = id; a.href = href; a.textContent = id;
      if (target) a.target = target;
      return a;
    };
    place(link('web', arguments[0] + '/clicked'), 0);
    place(link('blank', 'https://example.com/blank', '_blank'), 1);
    place(link('file', 'file:///etc/hostname'), 2);
    const button = document.createElement('button');
    button.id = 'popup';
    button.textContent = 'popup';
    button.onclick = () => { window.__popup = window.open('https://example.com/popup'); };
    place(button, 3);`, [otherOrigin]);
  const to = windowGeometry(display, id);
  const click = async (i) => {
    xdo('mousemove', to.x + 200 + i * 220, to.y + 360);
    await sleep(100);
    xdo('click', 1);
  };
  for (const i of [0, 1, 2, 3]) await click(i);
  await waitFor(() => opened().length >= 3, { what: 'the opener to be called' });
  // The file link's click was refused without a trace; give it the time the others took.
  await sleep(500);
  assert.deepEqual(opened().sort(), [`${otherOrigin}/clicked`, 'https://example.com/blank', 'https://example.com/popup'].sort());
  assert.equal(await session.execute('return window.__popup'), null, 'window.open opens no window');
  assert.deepEqual(await pageState(), [href, 'kept', 'Velmoran']);
  assert.equal(run('xdotool', ['search', '--onlyvisible', '--pid', programPid()], display.env).trim().split('\n').length, 1,
    'the program shows one window');
});

test('navigations the page makes by itself are refused, and the bridge keeps answering', async () => {
  const href = await markPage();
  const attempts = [
    `location.href = ${JSON.stringify(`${otherOrigin}/script`)}`,
    `location.replace(${JSON.stringify(`${otherOrigin}/replace`)})`,
    `window.__popup2 = window.open(${JSON.stringify(`${otherOrigin}/popup`)})`,
    `const f = document.createElement('form'); f.action = ${JSON.stringify(`${otherOrigin}/form`)}; f.method = 'get';
     document.body.appendChild(f); f.submit()`,
    `const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=${otherOrigin}/refresh';
     document.head.appendChild(m)`,
    `document.querySelector('#web') && document.querySelector('#web').click()`,
    `location.href = 'file:///etc/hostname'`,
    `location.href = 'data:text/html,<title>data</title>'`,
    `location.href = 'about:blank'`,
  ];
  for (const script of attempts) {
    await session.execute(script);
    await sleep(700);
    assert.deepEqual(await pageState(), [href, 'kept', 'Velmoran'], script);
  }
  assert.equal(await session.execute('return window.__popup2'), null);
  assert.deepEqual(opened().filter((uri) => !/clicked|blank|popup$/.test(uri)), [], 'nothing else reached the browser');
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: appInfo });
});

// The program's WebKitWebProcess: a descendant of the program on this display.
function webProcessOf(programPid) {
  const parentOf = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      parentOf.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
      names.set(Number(entry), readFileSync(`/proc/${entry}/cmdline`, 'utf8'));
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = parentOf.get(pid); p; p = parentOf.get(p)) if (p === programPid) return true;
    return false;
  };
  return [...names].find(([pid, cmd]) => /WebKitWebProcess/.test(cmd) && descends(pid))?.[0] ?? null;
}

function programPid() {
  const exe = realpathSync(automationBinary);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== exe) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environ.includes(`DISPLAY=${display.display}`)) return Number(entry);
    } catch {
      // not ours to read
    }
  }
  return null;
}

test('a killed web process brings the page back; killed again within a minute, the built-in page with its title bar', async () => {
  const pid = programPid();
  assert.ok(pid, 'the program runs');
  const first = webProcessOf(pid);
  assert.ok(first, 'the program has a web process');
  await markPage();
  process.kill(first, 'SIGKILL');
  await waitFor(
    async () => {
      try {
        return await session.execute('return document.readyState === "complete" && window.__kept === undefined && !!document.querySelector(".title-bar")');
      } catch {
        return false;
      }
    },
    { timeout: 30000, what: 'the page reloaded' },
  );
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: appInfo });
  assert.match(session.programStderr(), /web process crashed; reloading the page/);

  const second = await waitFor(() => { const p = webProcessOf(pid); return p !== first && p; }, { what: 'a new web process' });
  process.kill(second, 'SIGKILL');
  const title = await waitFor(
    async () => {
      try {
        return await session.execute('return document.querySelector(".stopped-title")?.textContent');
      } catch {
        return false;
      }
    },
    { timeout: 30000, what: 'the built-in page' },
  );
  assert.equal(title, 'The page stopped working');
  assert.match(session.programStderr(), /crashed again within a minute; showing the built-in page/);
  // It is the application's own page: it has the bridge, the theme and the title bar.
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: appInfo });
  await waitFor(() => session.execute('return document.fonts.status === "loaded" && getComputedStyle(document.body).backgroundColor'),
    { what: 'the style sheet' });
  const geometry = windowGeometry(display, id);
  assert.deepEqual(pixelAt(capture(display, id), 10, 60), [28, 28, 28], 'the frame is ink-900');

  // Maximize with a real click, and back.
  const maximized = () => /MAXIMIZED_VERT/.test(windowState(display, id)) && /MAXIMIZED_HORZ/.test(windowState(display, id));
  const button = async (fromRight) => {
    const { x, y, width } = windowGeometry(display, id);
    xdo('mousemove', x + width - fromRight, y + 16);
    await sleep(150);
    xdo('click', 1);
  };
  await button(46 + 23);
  await waitFor(maximized, { what: 'maximized by the built-in page' });
  await button(46 + 23);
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
    return Math.abs(now.x - before.x - 80) <= 2 && Math.abs(now.y - before.y - 50) <= 2;
  }, { what: 'the window moved by its title bar' });
  assert.equal(geometry.width, before.width);

  // The close button ends the program with 0.
  await button(23);
  await waitFor(() => session.exitStatus() !== null, { what: 'the program to end' });
  assert.equal(session.exitStatus(), 0);
});
