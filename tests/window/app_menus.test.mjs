// The window's context menus under openbox, as a person opens them: a real right
// click (xdotool) on each part of the chat screen. The window is an application,
// not a browser: no menu on the panel, the emblem, a link or a picture; on
// selected text and in the message box only the edit items that apply. What shows
// is read from the menus on screen, once the web view has been asked for the menu.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, startSession, waitForPage, invoke, findWindow, windowGeometry, run, waitFor } from './harness.mjs';

let display;
let session;
let id;

const xdo = (...args) => run('xdotool', args.map(String), display.env);
const menus = async () => (await invoke(session, 'test_context_menus', {})).value;

before(async () => {
  display = await startDisplay();
  session = await startSession(display);
  await waitForPage(session);
  id = await findWindow(display);
  await waitFor(() => session.execute('return !document.querySelector(".splash-overlay") && !!document.querySelector("textarea.chat-input")'), {
    what: 'the chat screen',
  });
  // A link and a picture, which the chat screen shows in replies to come.
  await session.execute(`
    const link = document.createElement('a');
    link.id = 'test-link';
    link.href = 'https://example.com/docs';
    link.textContent = 'a link to the docs';
    const picture = document.createElement('img');
    picture.id = 'test-picture';
    picture.width = 40;
    picture.height = 40;
    picture.src = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="red"/></svg>');
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;left:40px;bottom:40px;z-index:2147483647;display:flex;gap:20px;align-items:center';
    box.append(link, picture);
    document.body.appendChild(box);`);
  assert.equal((await menus()).asked, 0);
});

after(async () => {
  await session?.stop();
  await display?.stop();
});

// The screen point at the centre of the element, or at client point [x, y].
async function screenPoint(where) {
  const [x, y] = Array.isArray(where)
    ? where
    : await session.execute(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect();
         return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
        [where],
      );
  const origin = windowGeometry(display, id);
  return [origin.x + x, origin.y + y];
}

// Right-clicks there; the menus on screen once the web view has been asked for
// this click's menu (it then shows its menu, or none, before it hears anything else).
async function rightClick(where) {
  const { asked } = await menus();
  const [x, y] = await screenPoint(where);
  xdo('mousemove', x, y);
  xdo('click', 3);
  const after = await waitFor(async () => {
    const now = await menus();
    return now.asked > asked && now;
  }, { what: `the menu asked for at ${JSON.stringify(where)}` });
  assert.equal(after.asked, asked + 1);
  return after.shown;
}

async function closeMenus() {
  xdo('key', 'Escape');
  await waitFor(async () => (await menus()).shown.length === 0, { what: 'the menu closed' });
}

const selectText = (selector) =>
  session.execute(
    `const range = document.createRange();
     range.selectNodeContents(document.querySelector(arguments[0]));
     getSelection().removeAllRanges();
     getSelection().addRange(range);`,
    [selector],
  );

test('no menu on the panel, the emblem, a link or a picture', async () => {
  // An empty part of the panel: right of the welcome, above the message box.
  const empty = await session.execute(`
    const r = document.querySelector('.chat-main').getBoundingClientRect();
    const point = [Math.round(r.right - 40), Math.round(r.top + 40)];
    const hit = document.elementFromPoint(...point);
    return hit.closest('button, textarea, a, img, pre') ? null : point;`);
  assert.ok(empty, 'an empty point on the panel');
  const cases = [
    ['the panel', empty],
    ['the emblem', 'pre.head'],
    ['a link', '#test-link'],
    ['a picture', '#test-picture'],
  ];
  for (const [what, where] of cases) assert.deepEqual(await rightClick(where), [], what);
});

test('on selected text only Copy; in the message box only the edit items', async () => {
  xdo('mousemove', ...(await screenPoint('.chat-tagline')));
  await selectText('.chat-tagline');
  assert.deepEqual(await rightClick('.chat-tagline'), [['_Copy']], 'selected text');
  await closeMenus();

  // Selected once the pointer is over it, as a person would have it; the text
  // fills the box, so that the click lands on the selection.
  xdo('mousemove', ...(await screenPoint('textarea.chat-input')));
  await session.execute(`const box = document.querySelector('textarea.chat-input');
    box.focus(); box.value = 'positions '.repeat(60); box.select();`);
  assert.deepEqual(await rightClick('textarea.chat-input'), [['Cu_t', '_Copy', '_Paste', 'Select _All']], 'the message box, text selected');
  await closeMenus();
});
