// The window keeps the application's own page, driven through WebDriver with real
// pointer input (xdotool): files and links dropped from another program's window,
// clicked links, window.open and script navigations leave the page in place, web
// links reach the default browser's opener (a stub xdg-open on PATH that records
// its argument), and nothing a frame or a link answers is saved to the user's
// Downloads folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  startDisplay, startSession, waitForPage, invoke, findWindow, windowsNamed, windowGeometry, run, waitFor, launch, tempDir, buildDir,
  serveOtherOrigin, downloadAnswers,
} from './harness.mjs';

let display;
let session;
let id;
let server;
let otherOrigin;
let stubDir;
let openerLog;
let downloads;
const served = [];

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
  // The user's Downloads folder, where the web view would save what it downloads.
  downloads = join(display.env.HOME, 'Downloads');
  mkdirSync(downloads);
  mkdirSync(display.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(display.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  session = await startSession(display);
  await session.setScriptTimeout(60000);
  await waitForPage(session);
  id = await findWindow(display);
  ({ origin: otherOrigin, server } = await serveOtherOrigin());
  server.on('request', (request) => served.push(request.url));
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
    // In GTK's own order: enter, over..., drop, and no leave before the drop.
    const types = drops.map((d) => d.type);
    assert.match(types.join(), /^enter(,over)+,drop$/);
    const drop = drops.find((d) => d.type === 'drop');
    assert.deepEqual(drop.paths, ['/tmp/velmoran drop/report.txt', '/etc/hostname']);
    assert.ok(Math.abs(drop.position.x - (end.x - to.x)) <= 2 && Math.abs(drop.position.y - (end.y - to.y)) <= 2,
      JSON.stringify(drop.position));

    // A drag that comes in and goes back out, to be released over its source: the
    // page hears it leave, and of no drop.
    await session.execute('window.__drops = []');
    const inside = { x: to.x + 200, y: to.y + 200 };
    xdo('mousemove', start.x, start.y);
    await sleep(200);
    xdo('mousedown', 1);
    for (const [x, y] of [[start.x + 20, start.y + 20], [inside.x, inside.y], [inside.x + 40, inside.y + 40],
      [inside.x + 80, inside.y + 80], [start.x + 10, start.y + 10], [start.x, start.y]]) {
      xdo('mousemove', x, y);
      await sleep(150);
    }
    const left = await waitFor(
      () => session.execute('return __drops.some((d) => d.type === "leave") && __drops'),
      { what: 'the drag leaving the page' },
    );
    const ended = (source.stderr().match(/drag ended/g) ?? []).length;
    xdo('mouseup', 1);
    // The source says the drag is over once its release has been dealt with; the
    // host has passed on all it heard of it before it answers a later call.
    await waitFor(() => (source.stderr().match(/drag ended/g) ?? []).length > ended, { what: 'the drag to end' });
    await invoke(session, 'app_info', {});
    assert.match(left.map((d) => d.type).join(), /^enter(,over)*,leave$/);
    assert.deepEqual((await session.execute('return __drops')).map((d) => d.type), left.map((d) => d.type));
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
  // Each web link reaches the opener in turn; the file link goes nowhere.
  const expected = [`${otherOrigin}/clicked`, 'https://example.com/blank', null, 'https://example.com/popup'];
  for (const [i, uri] of expected.entries()) {
    await click(i);
    if (uri) await waitFor(() => opened().includes(uri), { what: `${uri} at the opener` });
  }
  // The file link's click was refused without a trace: the popup's, clicked after it,
  // reached the opener, so it was decided by then.
  assert.deepEqual(opened().sort(), [`${otherOrigin}/clicked`, 'https://example.com/blank', 'https://example.com/popup'].sort());
  assert.equal(await session.execute('return window.__popup'), null, 'window.open opens no window');
  assert.deepEqual(await pageState(), [href, 'kept', 'Velmoran']);
  assert.equal(windowsNamed(display).length, 1, 'the program shows its one window');
});

const navigationLog = async () => (await invoke(session, 'test_navigation_log', {})).value;

// Runs `script` in the page and waits until what it asked for is over; the window's
// navigation log from then on. The page's own navigation timers have fired once two
// of its timers set after them have; a bridge call's answer comes after the host has
// answered all the web view asked before, and after the web view has started any load
// the host let through; and every load started since has failed or finished.
async function attemptNavigation(script) {
  const from = (await navigationLog()).length;
  await session.execute(script);
  await session.executeAsync('const done = arguments[0]; setTimeout(() => setTimeout(done));');
  await invoke(session, 'app_info', {});
  return waitFor(async () => {
    const log = (await navigationLog()).slice(from);
    const lastStart = log.findLastIndex((entry) => entry.startsWith('started '));
    return (lastStart < 0 || log.slice(lastStart).some((entry) => /^(failed|finished) /.test(entry))) && log;
  }, { what: `the end of what "${script}" started` });
}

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
    const log = await attemptNavigation(script);
    assert.ok(!log.some((entry) => entry.startsWith('committed ')), `${script}: ${log.join(', ')}`);
    assert.deepEqual(await pageState(), [href, 'kept', 'Velmoran'], script);
  }
  assert.equal(await session.execute('return window.__popup2'), null);
  assert.deepEqual(opened().filter((uri) => !/clicked|blank|popup$/.test(uri)), [], 'nothing else reached the browser');
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: appInfo });
});

test('nothing a frame or a link answers is saved: attachments, unshowable answers, a download link', async () => {
  const href = await markPage();
  served.length = 0;
  await session.execute(`
    const [origin, paths] = arguments;
    for (const path of paths) {
      const frame = document.createElement('iframe');
      frame.src = origin + path;
      document.body.appendChild(frame);
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(['saved bytes'], { type: 'text/plain' }));
    link.download = 'link.txt';
    document.body.appendChild(link);
    link.click();`, [otherOrigin, Object.keys(downloadAnswers)]);
  await waitFor(() => Object.keys(downloadAnswers).every((path) => served.includes(path)),
    { what: 'the frames\' requests' });
  // The host has been asked about every frame's answer and the download link's
  // navigation, and answered each as it was asked: nothing is left that could
  // start a download.
  const asked = (entry) => async () => (await invoke(session, 'test_navigation_log', {})).value.some((e) => e.startsWith(entry));
  for (const path of Object.keys(downloadAnswers)) await waitFor(asked(`respond ${otherOrigin}${path}`), { what: `the answer to ${path}` });
  await waitFor(asked('decide blob:'), { what: 'the download link' });
  assert.deepEqual(readdirSync(downloads), [], 'the Downloads folder stays empty');
  const saved = readdirSync(display.env.HOME, { recursive: true })
    .filter((name) => /(report\.txt|page\.html|link\.txt|binary|wkdownload)$/.test(name));
  assert.deepEqual(saved, [], 'nothing saved anywhere in the home folder');
  assert.deepEqual(await pageState(), [href, 'kept', 'Velmoran']);
});
