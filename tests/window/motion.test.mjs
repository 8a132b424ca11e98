// The real window moves only while someone watches it: under Xvfb with openbox,
// focus taken by another program's window calms the page within a second and its
// repaints all but stop; a window wholly covered or minimized repaints nothing; and
// the page moves again the moment the window is active. Repaints are counted where
// they reach the window (the test executable's draw counter on the web view).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { buildDir, findWindow, invoke, launch, run, startDisplay, startSession, waitFor, waitForPage } from './harness.mjs';

let display;
let session;
let id;
let other;

const xdo = (...args) => run('xdotool', args.map(String), display.env);
const level = () => session.execute('return document.documentElement.dataset.motion ?? null');
async function draws() {
  const answer = await invoke(session, 'test_draw_count', {});
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}
async function drawsOver(ms) {
  const before = await draws();
  await sleep(ms);
  return (await draws()) - before;
}
const reaches = (wanted, timeout) => waitFor(async () => (await level()) === wanted, { timeout, what: `motion "${wanted}"` });

before(async () => {
  display = await startDisplay();
  session = await startSession(display);
  await waitForPage(session);
  id = await findWindow(display);
  // The chat screen's animations start after the splash.
  await reaches('full', 30000);
  await draws();
  other = launch(join(buildDir, 'velmoran_drag_source'), [], display);
  await findWindow(display, 'velmoran-drag-source');
});

after(async () => {
  other?.child.kill();
  await session?.stop();
  await display?.stop();
});

async function activate(windowId) {
  xdo('windowactivate', '--sync', windowId);
}

test('watched, each repaint is the emblem or a few small boxes of the field, seldom the box around both', async () => {
  await activate(id);
  await reaches('full', 5000);
  // The message box's blinking caret is the engine's, and it joins whatever repaints
  // beside it: these are the emblem's and the field's repaints alone.
  await session.execute('document.activeElement?.blur()');
  await invoke(session, 'test_draw_areas', {});
  await sleep(5000);
  const repaints = (await invoke(session, 'test_draw_areas', {})).value;
  await session.execute('document.querySelector(\'[aria-label="Message"]\')?.focus()');
  const emblem = await session.execute(`const r = document.querySelector('pre.head canvas').getBoundingClientRect();
    return r.width * r.height * devicePixelRatio * devicePixelRatio;`);
  // The engine paints more than ten boxes, or boxes cut by the emblem's, as the one
  // box around them all: most of the panel.
  const merged = repaints.filter(([, area]) => area > 1.5 * emblem);
  assert.ok(repaints.length >= 50, `${repaints.length} repaints in 5 s`);
  assert.ok(merged.length <= 0.1 * repaints.length, `${merged.length} of ${repaints.length} repaints were one big box`);
  const field = repaints.filter(([, area]) => area < emblem / 2).map(([, area]) => area).sort((a, b) => a - b);
  assert.ok(field.length > 0 && field[Math.floor(field.length / 2)] < 10000, `the field's repaints cover ${field.join(', ')} pixels`);
});

test('another window taking the focus calms the page within a second; its repaints all but stop; focus brings it back', async () => {
  await activate(id);
  await reaches('full', 5000);
  const watched = await drawsOver(2000);
  assert.ok(watched >= 10, `while watched the page repaints (${watched} in 2 s)`);

  await activate(await findWindow(display, 'velmoran-drag-source'));
  await reaches('calm', 1000);
  await sleep(200);
  const calm = await drawsOver(4000);
  assert.ok(calm <= 2, `calm, the window repaints at most twice in 4 s (${calm})`);

  await activate(id);
  await reaches('full', 1000);
  const again = await drawsOver(2000);
  assert.ok(again >= 10, `watched again, the page repaints (${again} in 2 s)`);
});

test('a window wholly covered by another or minimized repaints nothing at all', async () => {
  const cover = await findWindow(display, 'velmoran-drag-source');
  // X11 without a compositor tells a window when it is wholly covered.
  xdo('windowsize', cover, 1920, 1200);
  xdo('windowmove', cover, 0, 0);
  await activate(cover);
  await reaches('off', 2000);
  assert.equal(await drawsOver(3000), 0);
  xdo('windowsize', cover, 160, 120);

  await activate(id);
  await reaches('full', 2000);
  xdo('windowminimize', '--sync', id);
  await reaches('off', 2000);
  assert.equal(await drawsOver(10000), 0, 'no repaint in 10 s minimized');

  await activate(id);
  await reaches('full', 2000);
  assert.ok((await drawsOver(1000)) > 0);
});
