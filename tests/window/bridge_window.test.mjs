// Window commands and drag regions in the real window under openbox: the page's
// calls and real pointer presses (xdotool) change the window as a title bar would.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  startDisplay, startSession, waitForPage, invoke, findWindow, windowGeometry, windowState, run, waitFor,
} from './harness.mjs';

let display;
let session;
let id;

const xdo = (...args) => run('xdotool', args.map(String), display.env);
const maximized = () => /MAXIMIZED_VERT/.test(windowState(display, id)) && /MAXIMIZED_HORZ/.test(windowState(display, id));
const position = () => {
  const { x, y } = windowGeometry(display, id);
  return { x, y };
};
const isMaximizedByPage = async () => (await invoke(session, 'window_is_maximized', {})).value;

// Presses recorded by the page: "type:button:clickCount:x,y" (client coordinates).
const pageEvents = () => session.execute('return window.__pointer.splice(0)');

before(async () => {
  display = await startDisplay();
  session = await startSession(display);
  await waitForPage(session);
  id = await findWindow(display);
  // A drag region over the page's top left, with a button inside it. The page
  // records what reaches it, and keeps the context menu away.
  await session.execute(`
    const zone = document.createElement('div');
    zone.id = 'test-zone';
    zone.setAttribute('data-drag-region', 'deep');
    zone.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:300px;z-index:2147483647;background:#234';
    const button = document.createElement('button');
    button.id = 'inside';
    button.textContent = 'inside';
    button.style.cssText = 'position:absolute;left:500px;top:100px;width:200px;height:100px';
    zone.appendChild(button);
    document.body.appendChild(zone);
    window.__pointer = [];
    for (const type of ['mousedown', 'mouseup', 'mousemove'])
      document.addEventListener(type, (e) => __pointer.push(type + ':' + e.button + ':' + e.detail + ':' + e.clientX + ',' + e.clientY), true);
    document.addEventListener('contextmenu', (e) => e.preventDefault());`);
});

after(async () => {
  await session?.stop();
  await display?.stop();
});

// Puts the pointer at client point (x, y) of the (unmaximized) window.
function pointAt(x, y) {
  const origin = position();
  xdo('mousemove', origin.x + x, origin.y + y);
  return { x: origin.x + x, y: origin.y + y };
}

async function restore() {
  if (await isMaximizedByPage()) await invoke(session, 'window_toggle_maximize', {});
  await waitFor(() => !maximized(), { what: 'the window restored' });
}

test('window_toggle_maximize maximizes, then restores the window', async () => {
  const before = windowGeometry(display, id);
  assert.equal(maximized(), false);
  assert.deepEqual(await invoke(session, 'window_toggle_maximize', { label: 'main' }), { ok: true, value: null });
  await waitFor(maximized, { what: 'maximized' });
  await waitFor(isMaximizedByPage, { what: 'the page seeing it maximized' });
  assert.deepEqual(await invoke(session, 'window_toggle_maximize', {}), { ok: true, value: null });
  await waitFor(() => !maximized(), { what: 'restored' });
  await waitFor(async () => {
    const now = windowGeometry(display, id);
    return now.width === before.width && now.height === before.height && now.x === before.x && now.y === before.y;
  }, { what: 'the previous size and place' });
  assert.equal(await isMaximizedByPage(), false);
});

test('a left press on a drag region moves the window along with the pointer', async () => {
  const start = position();
  const from = pointAt(100, 100);
  await waitFor(async () => (await pageEvents()).some((e) => e.startsWith('mousemove')), { what: 'the pointer' });
  xdo('mousedown', 1);
  // The move follows once the pointer travels: step until the window goes along.
  let step = 0;
  await waitFor(() => {
    step += 1;
    xdo('mousemove', from.x + step * 4, from.y + step * 2);
    return position().x !== start.x;
  }, { what: 'the window to follow the pointer', interval: 100 });
  xdo('mousemove', from.x + 150, from.y + 80);
  await waitFor(() => position().x === start.x + 150 && position().y === start.y + 80, {
    what: 'the window at the pointer',
  }).catch((error) => {
    throw new Error(`${error.message}: from ${JSON.stringify(start)} to ${JSON.stringify(position())}`);
  });
  xdo('mouseup', 1);
  assert.equal(maximized(), false);
});

test('a press on a button inside the region, or with the right button, does not move the window', async () => {
  for (const [button, x, y] of [[1, 600, 150], [3, 100, 100]]) {
    const start = position();
    const from = pointAt(x, y);
    await pageEvents();
    xdo('mousedown', button);
    xdo('mousemove', from.x + 60, from.y + 40);
    // The page still gets the pointer with the button down: nothing took it over.
    await waitFor(async () => (await session.execute('return __pointer')).some((e) =>
      e.startsWith(`mousemove:`) && e.endsWith(`:${x + 60},${y + 40}`)), { what: `button ${button}: the move reaching the page` });
    xdo('mouseup', button);
    const events = await pageEvents();
    assert.ok(events.some((e) => e.startsWith(`mousedown:${button - 1}:1:${x},${y}`)), `button ${button} press reached the page`);
    assert.deepEqual(position(), start, `button ${button} left the window in place`);
  }
  assert.equal(maximized(), false);
});

test('a double click on a drag region toggles maximize; a triple click toggles it once', async () => {
  pointAt(100, 100);
  xdo('click', '--repeat', 2, '--delay', 120, 1);
  await waitFor(maximized, { what: 'maximized by a double click' });
  xdo('click', '--repeat', 2, '--delay', 120, 1);
  await waitFor(() => !maximized(), { what: 'restored by a double click' });

  // At the screen's corner the maximized window keeps its origin, so the third
  // click lands where the first two did and counts as the third of the sequence.
  xdo('windowmove', id, 0, 0);
  await waitFor(() => position().x === 0 && position().y === 0, { what: 'the window at the corner' });
  pointAt(100, 100);
  await pageEvents();
  xdo('click', '--repeat', 3, '--delay', 150, 1);
  await waitFor(async () => (await session.execute('return __pointer')).some((e) => e.startsWith('mouseup:0:3')), {
    what: 'the third click reaching the page',
  });
  // Calls are handled in order: once this one answers, the third press has been handled too.
  await invoke(session, 'app_info', {});
  await waitFor(maximized, { what: 'maximized by the second click' });
  assert.equal(await isMaximizedByPage(), true);
  const presses = (await pageEvents()).filter((e) => e.startsWith('mousedown'));
  assert.deepEqual(presses.map((e) => e.split(':')[2]), ['1', '2', '3']);
  assert.equal(maximized(), true);
  await restore();
});

test("the page's own title bar: its label drags, its caption buttons do not, a double click maximizes", async () => {
  await session.execute("document.getElementById('test-zone').style.display = 'none'");
  try {
    const rect = (selector) => waitFor(() => session.execute(`const e = document.querySelector(arguments[0]);
      if (!e) return null; const r = e.getBoundingClientRect();
      return r.width > 0 ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;`, [selector]),
      { what: selector });
    const label = await rect('.title-bar .title-label');
    const icon = await rect('.title-bar button[aria-label="Maximize"] svg');

    // Dragging by the centred label moves the window.
    const start = position();
    const from = pointAt(label.x, label.y);
    xdo('mousedown', 1);
    let step = 0;
    await waitFor(() => {
      step += 1;
      xdo('mousemove', from.x + step * 4, from.y + step * 2);
      return position().x !== start.x;
    }, { what: 'the window to follow the title bar', interval: 100 });
    xdo('mousemove', from.x + 90, from.y + 40);
    await waitFor(() => position().x === start.x + 90 && position().y === start.y + 40, { what: 'the moved window' });
    xdo('mouseup', 1);

    // A press on the icon inside a caption button, dragged off it, neither moves nor clicks.
    const still = position();
    const at = pointAt(icon.x, icon.y);
    await pageEvents();
    xdo('mousedown', 1);
    xdo('mousemove', at.x - 200, at.y + 150);
    await waitFor(async () => (await session.execute('return __pointer')).some((e) =>
      e.startsWith('mousemove:') && e.endsWith(`:${icon.x - 200},${icon.y + 150}`)), { what: 'the pointer reaching the page' });
    xdo('mouseup', 1);
    assert.deepEqual(position(), still);
    assert.equal(maximized(), false);

    // A double click on the bar maximizes; the Maximize button restores.
    pointAt(label.x, label.y);
    xdo('click', '--repeat', 2, '--delay', 120, 1);
    await waitFor(maximized, { what: 'maximized from the title bar' });
    const restoreButton = await rect('.title-bar button[aria-label="Maximize"]');
    xdo('mousemove', restoreButton.x, restoreButton.y);
    xdo('click', 1);
    await waitFor(() => !maximized(), { what: 'restored by the caption button' });
  } finally {
    await session.execute("document.getElementById('test-zone').style.display = ''");
  }
});

test('window_minimize minimizes the window', async () => {
  assert.deepEqual(await invoke(session, 'window_minimize', {}), { ok: true, value: null });
  await waitFor(() => /_NET_WM_STATE_HIDDEN/.test(windowState(display, id)), { what: 'minimized' });
});

test('window_close closes the window and the program ends with status 0', async () => {
  // The program may be gone before WebDriver hears back from the script.
  await session.execute('hostBridge.send("window_close", { label: "main" })').catch(() => {});
  const status = await waitFor(() => session.exitStatus() !== null && { code: session.exitStatus() }, {
    what: 'the program to end',
    timeout: 30000,
  });
  assert.deepEqual(status, { code: 0 });
});
