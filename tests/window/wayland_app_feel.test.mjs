// On Wayland, in GNOME's compositor (mutter, headless), as under X11: a real right
// click shows no menu on the panel and only the edit items in the message box;
// a second launch on the compositor's session bus hands on and ends with 0,
// opening nothing of the profile.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { buildDir, invoke, waitFor } from './harness.mjs';
import { startMutterSession } from './compositor.mjs';
import { tracedLaunch } from './traced_launch.mjs';

let mutter;
let session;

before(async () => {
  ({ mutter, session } = await startMutterSession());
  await waitFor(() => session.execute('return !document.querySelector(".splash-overlay") && !!document.querySelector("textarea.chat-input")'), {
    what: 'the chat screen',
  });
  await session.execute(`window.__moves = [];
    document.addEventListener('mousemove', (e) => __moves.push([e.clientX, e.clientY]), true);`);
});

after(async () => {
  await session?.stop();
  await mutter?.stop();
});

const menus = async () => (await invoke(session, 'test_context_menus', {})).value;

// Puts the pointer at screen point (x, y); where in the page it arrived.
async function pointTo(x, y) {
  await session.execute('__moves.length = 0');
  await mutter.pointer.to(x, y);
  return waitFor(() => session.execute('return __moves.at(-1) ?? null'), { what: `the pointer at ${x},${y}` });
}

// Right-clicks where the pointer is; the menus on screen once the web view was
// asked for this click's menu.
async function rightClick() {
  const { asked } = await menus();
  await mutter.pointer.rightClick();
  const now = await waitFor(async () => {
    const read = await menus();
    return read.asked > asked && read;
  }, { what: 'the menu asked for' });
  assert.equal(now.asked, asked + 1);
  return now.shown;
}

test('a right click shows no menu on the panel and only the edit items in the message box', async () => {
  assert.equal((await menus()).asked, 0);
  // An empty part of the panel, right of the welcome: the screen's centre lies in
  // the window, whose place the page tells from where the pointer arrives there.
  const [cx, cy] = await pointTo(960, 600);
  const origin = { x: 960 - cx, y: 600 - cy };
  const [ex, ey] = await session.execute(`
    const r = document.querySelector('.chat-main').getBoundingClientRect();
    return [Math.round(r.right - 40), Math.round(r.top + 40)];`);
  assert.equal(await session.execute('return document.elementFromPoint(...arguments).closest("button, textarea, a, img, pre")', [ex, ey]), null);
  await pointTo(origin.x + ex, origin.y + ey);
  assert.deepEqual(await rightClick(), [], 'the panel');

  const [bx, by] = await session.execute(`const r = document.querySelector('textarea.chat-input').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  await pointTo(origin.x + bx, origin.y + by);
  await session.execute(`const box = document.querySelector('textarea.chat-input');
    box.focus(); box.value = 'positions '.repeat(60); box.select();`);
  // Only edit items, in their order. Whether the compositor's focus left the
  // selection in place by the click decides whether Cut and Copy apply; which
  // items apply where is the X11 test's and the unit test's.
  const shown = await rightClick();
  assert.equal(shown.length, 1, JSON.stringify(shown));
  const editItems = ['Cu_t', '_Copy', '_Paste', 'Select _All'];
  assert.deepEqual(shown[0], editItems.filter((label) => shown[0].includes(label)), 'the message box');
  assert.ok(shown[0].includes('_Paste') && shown[0].includes('Select _All'), JSON.stringify(shown));
  // A click beside the menu closes it.
  await mutter.pointer.to(origin.x + ex, origin.y + ey);
  await mutter.pointer.click();
  await waitFor(async () => (await menus()).shown.length === 0, { what: 'the menu closed' });
});

test('a second launch hands on to the running window and ends with 0, opening nothing of the profile', async () => {
  const second = await tracedLaunch(join(buildDir, 'velmoran'), [], mutter.env, join(mutter.home, 'second.trace'));
  process.stdout.write(`# the second launch ended after ${second.ms} ms\n`);
  assert.equal(second.code, 0, second.stderr);
  assert.ok(second.touched.length > 0, 'the trace recorded the launch');
  assert.deepEqual(second.profileFiles, []);
  // The running one still answers.
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: { version: '0.1.0', debug: false } });
});
