// The real window on Wayland, in GNOME's compositor (mutter, headless), driven
// with a person's pointer and keyboard: where it opens, the title bar's drag and
// double click, the resize edges, the caption buttons.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, waitForPage, invoke, waitFor } from './harness.mjs';
import { startMutter } from './compositor.mjs';

let mutter;
let session;

before(async () => {
  mutter = await startMutter({ width: 1920, height: 1200 });
  try {
    session = await startSession({ env: mutter.env });
    await waitForPage(session);
  } catch (error) {
    await mutter.stop();
    throw error;
  }
  // The page records where the pointer is, in its own (client) coordinates.
  await session.execute(`
    window.__pointer = [];
    for (const type of ['mousedown', 'mouseup', 'mousemove'])
      document.addEventListener(type, (e) => __pointer.push({ type, detail: e.detail, x: e.clientX, y: e.clientY }), true);
    // When, on its own clock, it last saw a press.
    window.__lastPress = -Infinity;
    document.addEventListener('mousedown', () => (__lastPress = performance.now()), true);`);
});

after(async () => {
  await session?.stop();
  await mutter?.stop();
});

const pageSize = () => session.execute('return [innerWidth, innerHeight]');

// The window's top left on the screen: the pointer is put at a screen point over
// the window, and the page says where in the window it arrived. A late event from
// before is told apart by asking twice, one pixel apart, until both agree.
async function windowOrigin(at = { x: 960, y: 600 }) {
  let previous = null;
  for (let attempt = 0; attempt < 8; attempt++) {
    const x = at.x + (attempt % 2);
    await session.execute('__pointer.length = 0');
    await mutter.pointer.to(x, at.y);
    const seen = await waitFor(async () => (await session.execute(
      "return __pointer.filter((e) => e.type === 'mousemove').pop() ?? null")), { timeout: 3000 }).catch(() => null);
    const origin = seen && { x: x - seen.x, y: at.y - seen.y };
    if (origin && previous && origin.x === previous.x && origin.y === previous.y) return origin;
    previous = origin;
  }
  throw new Error(`the page never said where the pointer is (last ${JSON.stringify(previous)})`);
}

// Where the window rests. The compositor animates nothing here (compositor.mjs):
// once it has shown the page's latest frames, the window is where it stays, and
// readings are taken until two in a row agree, past any late event from before.
async function settledOrigin(at) {
  await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  let previous = await windowOrigin(at);
  for (let attempt = 0; attempt < 10; attempt++) {
    const origin = await windowOrigin(at);
    if (origin.x === previous.x && origin.y === previous.y) return origin;
    previous = origin;
  }
  throw new Error(`the window never came to rest (last at ${JSON.stringify(previous)})`);
}

// After a press the host acts on (a call from the page or its own edge), waits
// until the host has handled it and the compositor every request the host then
// sent: a move or resize it asked for has begun before the pointer travels.
async function compositorHasTaken() {
  await invoke(session, 'app_info', {});
  assert.equal((await invoke(session, 'test_display_sync', {})).ok, true);
}

// Waits until, on the page's own clock, a second has passed since the last press
// it saw: the next click starts a click of its own, not the third of the last ones.
const pastDoubleClickTime = () =>
  session.executeAsync(`const done = arguments[0];
    setTimeout(done, Math.max(0, __lastPress + 1000 - performance.now()));`);

async function centreOf(selector) {
  return waitFor(() => session.execute(`const e = document.querySelector(arguments[0]);
    if (!e) return null; const r = e.getBoundingClientRect();
    return r.width > 0 ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;`, [selector]),
  { what: selector });
}

test('opens at the designed size where the compositor places it, and says nothing on standard error', async () => {
  assert.deepEqual(await pageSize(), [1440, 1024]);
  const origin = await windowOrigin();
  // The compositor centres a new window across the screen (to the pixel it rounds).
  assert.ok(Math.abs(origin.x - 240) <= 1, `opened at ${JSON.stringify(origin)}`);
  assert.doesNotMatch(session.programStderr(), /CRITICAL|WARNING/);
});

test('a drag on the title bar keeps the pressed point under the pointer, in smooth and in coarse steps', async () => {
  const label = await centreOf('.title-bar .title-label');
  const steps = [
    ['smooth', Array.from({ length: 20 }, (_, i) => [(i + 1) * 4, (i + 1) * 2])],
    ['coarse', [[-120, -30], [-200, -50]]],
  ];
  for (const [kind, path] of steps) {
    // A second press soon after the first would be a double click.
    await pastDoubleClickTime();
    const start = await settledOrigin();
    const from = { x: start.x + label.x, y: start.y + label.y };
    await mutter.pointer.to(from.x, from.y);
    await session.execute('__pointer.length = 0');
    await mutter.pointer.down();
    // A person's press lasts a moment before the pointer travels: the page has
    // seen it and handed it to the host (calls are handled in order), and the
    // compositor has taken the pointer for the move.
    await waitFor(async () => (await session.execute("return __pointer.some((e) => e.type === 'mousedown')")), {
      what: 'the press reaching the page',
    });
    await compositorHasTaken();
    for (const [dx, dy] of path) await mutter.pointer.to(from.x + dx, from.y + dy);
    const [dx, dy] = path.at(-1);
    await mutter.pointer.up();
    // Read where the window went at the released point: a pointer that moves
    // far before the compositor has seen the release would still carry it along.
    const expected = { x: start.x + dx, y: start.y + dy };
    let end;
    await waitFor(async () => {
      end = await windowOrigin({ x: from.x + dx + 1, y: from.y + dy });
      return Math.abs(end.x - expected.x) <= 4 && Math.abs(end.y - expected.y) <= 4;
    }, { timeout: 30000 }).catch(() => {
      assert.fail(`${kind}: the window went to ${JSON.stringify(end)}, the grab point to ${JSON.stringify(expected)}`);
    });
  }
});

test('a double click on the title bar maximizes, another restores the designed size', async () => {
  for (const [what, size] of [['maximized', [1920, 1200]], ['restored', [1440, 1024]]]) {
    await pastDoubleClickTime();
    const label = await centreOf('.title-bar .title-label');
    const origin = await settledOrigin();
    await mutter.pointer.to(origin.x + label.x, origin.y + label.y);
    await session.execute('__pointer.length = 0');
    await mutter.pointer.click();
    await mutter.pointer.click();
    await waitFor(async () => JSON.stringify(await pageSize()) === JSON.stringify(size), { what });
    assert.equal((await invoke(session, 'window_is_maximized', {})).value, what === 'maximized');
  }
});

test('the resize edges resize the window', async () => {
  // Each edge: where it is pressed in the window, and how far it is dragged.
  const edges = [
    ['bottom', (w, h) => [w / 2, h - 3], [0, -50]],
    ['right', (w, h) => [w - 3, h / 2], [-100, 0]],
    ['bottom right', (w, h) => [w - 3, h - 3], [-60, -40]],
  ];
  for (const [edge, place, [dx, dy]] of edges) {
    const origin = await settledOrigin({ x: 700, y: 500 });
    const [width, height] = await pageSize();
    const [x, y] = place(width, height).map((v, i) => v + (i ? origin.y : origin.x));
    await mutter.pointer.to(x, y);
    await mutter.pointer.down();
    // A person's press lasts a moment before the pointer travels: the host has
    // asked the compositor to resize, and the compositor has begun.
    await compositorHasTaken();
    for (let step = 1; step <= 10; step++) await mutter.pointer.to(x + (step * dx) / 10, y + (step * dy) / 10);
    await mutter.pointer.up();
    const expected = [width + dx, height + dy];
    let seen;
    await waitFor(async () => JSON.stringify(seen = await pageSize()) === JSON.stringify(expected), {
      timeout: 30000,
    }).catch(() => assert.fail(`the ${edge} edge: ${width} x ${height} became ${seen.join(' x ')}, not ${expected.join(' x ')}`));
  }
});

test('Minimize hides the window and the host knows it until the window switcher brings it back', async () => {
  const minimize = await centreOf('.title-bar button[aria-label="Minimize"]');
  const origin = await settledOrigin();
  await mutter.pointer.to(origin.x + minimize.x, origin.y + minimize.y);
  await mutter.pointer.click();
  await waitFor(async () => (await invoke(session, 'window_is_minimized', {})).value, { what: 'minimized' });
  // The web process hears of the lost focus a moment after the host.
  const pageFocused = () => session.execute('return document.hasFocus()');
  await waitFor(async () => (await pageFocused()) === false, { what: 'the page to lose focus' });
  // The page hears it too, so its motion stops, though the compositor never says so.
  const pageSees = () => session.execute('return window.velmoranWindowActivity?.minimized');
  await waitFor(async () => (await pageSees()) === true, { what: 'the page told it is minimized' });

  await mutter.pointer.switchWindow();
  await waitFor(async () => !(await invoke(session, 'window_is_minimized', {})).value, { what: 'restored' });
  await waitFor(pageFocused, { what: 'the page to have focus again' });
  await waitFor(async () => (await pageSees()) === false, { what: 'the page told it is back' });
});

test('Close ends the program with 0', async () => {
  const origin = await settledOrigin({ x: 700, y: 500 });
  const close = await centreOf('.title-bar button[aria-label="Close"]');
  await mutter.pointer.to(origin.x + close.x, origin.y + close.y);
  await mutter.pointer.click();
  const status = await waitFor(() => session.exitStatus() !== null && { code: session.exitStatus() }, {
    what: 'the program to end',
  });
  assert.deepEqual(status, { code: 0 });
});
