// The real window moves only while someone watches it: under Xvfb with openbox,
// focus taken by another program's window calms the page within a second and its
// repaints all but stop; a window wholly covered or minimized repaints nothing; and
// the page moves again the moment the window is active. Repaints are counted where
// they reach the window (the test executable's draw counter on the web view).
// Spans of time are the page's own: a run of timers on the field's beat, and the
// page's timestamps of what it was told and when it changed, so that a loaded
// machine stretches them without changing what they prove. How many repaints, and
// how large, are figures of bench/motion-repaints.mjs. Set VELMORAN_SHOTS to a folder
// to keep a picture of the chat screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  buildDir, findWindow, invoke, launch, probeRepaint as probeRepaintOf, run, startDisplay, startSession, waitFor, waitForPage,
} from './harness.mjs';

// The field's beat at full motion (page/AmbientField.tsx): each of its ticks
// repaints a few cells wherever the page moves.
const FIELD_TICK_MS = 140;
// Beats of the field over which repaints are counted: a page that kept moving
// would repaint on each.
const BEATS = 28;
const MINIMIZED_BEATS = 10;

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

// Runs `count` timers of the field's beat in the page, one after the other: the
// page's own ticks had at least that long, however busy the machine.
const pageBeats = (count) =>
  session.executeAsync(
    `const [count, period, done] = arguments;
     let left = count;
     const beat = () => (--left > 0 ? setTimeout(beat, period) : done(true));
     setTimeout(beat, period);`,
    [count, FIELD_TICK_MS],
  );

// The window's repaints while the page's timers run `count` beats of the field.
async function drawsOverBeats(count) {
  const start = await draws();
  await pageBeats(count);
  return (await draws()) - start;
}

// Waits for a probe repaint (harness.mjs): the repaints before it have all been
// counted, and this state repaints when the page changes. The count before it.
const probeRepaint = () => probeRepaintOf(session);

// What the page was told about its window and when its motion changed, in the
// page's own time.
const RECORD_SCRIPT = `if (!window.__motionLog) {
  const log = (window.__motionLog = []);
  const note = (kind) => log.push([performance.now(), kind]);
  new MutationObserver(() => note('motion ' + document.documentElement.dataset.motion))
    .observe(document.documentElement, { attributes: true, attributeFilter: ['data-motion'] });
  window.addEventListener('focus', () => note('told'), true);
  window.addEventListener('blur', () => note('told'), true);
  window.addEventListener('velmoran-window-activity', () => note('told'));
}
window.__motionLog.length = 0;`;

/** Starts a fresh record, then does `act`: what the page is told next begins the span. */
async function afterTelling(act) {
  await session.execute(RECORD_SCRIPT);
  await act();
}

/**
 * Waits for the page's motion to become `wanted`, and checks that it did within
 * `ms` of the page's time after the first news of its window since `afterTelling`.
 */
async function reachesWithin(wanted, ms) {
  await waitFor(async () => (await level()) === wanted, { timeout: 60000, what: `motion "${wanted}"` });
  const log = await session.execute('return window.__motionLog');
  const told = log.find(([, kind]) => kind === 'told');
  const changed = log.find(([, kind]) => kind === `motion ${wanted}`);
  assert.ok(told && changed, `the page was told of its window and moved to "${wanted}": ${JSON.stringify(log)}`);
  assert.ok(changed[0] - told[0] <= ms, `"${wanted}" came ${Math.round(changed[0] - told[0])} ms after the news`);
}

const reaches = (wanted) => waitFor(async () => (await level()) === wanted, { timeout: 60000, what: `motion "${wanted}"` });

// The chat screen in the window at its designed size, once the splash has gone.
async function keepChatShot() {
  if (!process.env.VELMORAN_SHOTS) return;
  await waitFor(() => session.execute('return !document.querySelector(".splash-overlay")'), { what: 'the splash gone' });
  mkdirSync(process.env.VELMORAN_SHOTS, { recursive: true });
  execFileSync('import', ['-silent', '-window', id, join(process.env.VELMORAN_SHOTS, 'real-window-chat-1440x1024.png')], { env: display.env });
}

before(async () => {
  display = await startDisplay();
  session = await startSession(display);
  await session.setScriptTimeout(300000);
  await waitForPage(session);
  id = await findWindow(display);
  // The chat screen's animations start after the splash.
  await reaches('full');
  await draws();
  await keepChatShot();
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

test('watched, the field repaints its changed cells as small boxes, never a line of it whole', async () => {
  await activate(id);
  await reaches('full');
  // The message box's blinking caret is the engine's, and it joins whatever repaints
  // beside it: these are the emblem's and the field's repaints alone.
  await session.execute('document.activeElement?.blur()');
  // The field is cut into canvases a line tall; a drawing that made the engine
  // repaint a canvas whole repaints at least one such line per tick.
  // (The last line may be cut short by the field's bottom edge: the middle one is a whole line.)
  const line = await session.execute(`const lines = [...document.querySelectorAll('pre.ascii-field canvas')]
    .map((c) => { const r = c.getBoundingClientRect(); return r.width * r.height * devicePixelRatio * devicePixelRatio; });
    return lines.sort((a, b) => a - b)[Math.floor(lines.length / 2)] ?? 0;`);
  assert.ok(line > 0, 'the field is drawn in canvases');
  await invoke(session, 'test_draw_areas', {});
  const small = [];
  await waitFor(
    async () => {
      const repaints = (await invoke(session, 'test_draw_areas', {})).value;
      small.push(...repaints.filter(([, area]) => area < line));
      return small.length >= 10;
    },
    { timeout: 60000, interval: 200, what: 'ten repaints smaller than one line of the field' },
  );
  await session.execute('document.querySelector(\'[aria-label="Message"]\')?.focus()');
});

test('another window taking the focus calms the page within a second; its repaints all but stop; focus brings it back', async () => {
  await activate(id);
  await reaches('full');
  const watched = await drawsOverBeats(BEATS);
  assert.ok(watched >= 10, `while watched the page repaints (${watched} over ${BEATS} beats of the field)`);

  await afterTelling(async () => activate(await findWindow(display, 'velmoran-drag-source')));
  await reachesWithin('calm', 1000);
  // What was drawn before the calm reaches the counter first.
  await probeRepaint();
  const start = await draws();
  await pageBeats(BEATS);
  const calm = (await probeRepaint()) - start;
  assert.ok(calm <= 2, `calm, the window repaints at most twice over ${BEATS} beats of the field (${calm})`);

  await afterTelling(() => activate(id));
  await reachesWithin('full', 1000);
  const again = await drawsOverBeats(BEATS);
  assert.ok(again >= 10, `watched again, the page repaints (${again} over ${BEATS} beats of the field)`);
});

test('a window wholly covered by another or minimized repaints nothing at all', async () => {
  const cover = await findWindow(display, 'velmoran-drag-source');
  // X11 without a compositor tells a window when it is wholly covered.
  xdo('windowsize', cover, 1920, 1200);
  xdo('windowmove', cover, 0, 0);
  await afterTelling(() => activate(cover));
  await reachesWithin('off', 2000);
  await probeRepaint();
  let start = await draws();
  await pageBeats(BEATS);
  // A covered window still repaints what changes: the probe arrives.
  assert.equal((await probeRepaint()) - start, 0, `no repaint over ${BEATS} beats of the field covered`);
  xdo('windowsize', cover, 160, 120);

  await activate(id);
  await reaches('full');
  await afterTelling(() => xdo('windowminimize', '--sync', id));
  await reachesWithin('off', 2000);
  // A hidden page's timers may slow to one a second, the field's as these: ten of
  // them are ten ticks a moving page would have drawn.
  start = await draws();
  await pageBeats(MINIMIZED_BEATS);
  assert.equal((await draws()) - start, 0, `no repaint over ${MINIMIZED_BEATS} beats of the field minimized`);

  await activate(id);
  await reaches('full');
  start = await draws();
  await waitFor(async () => (await draws()) > start, { timeout: 60000, what: 'a repaint once active again' });
});
