// The command bridge in the real window, driven through WebDriver: answers and
// error texts, the bridge key, which pages get the bridge, and load.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  startDisplay, startSession, waitForPage, invoke, findWindow, windowState, pageHostScript, waitFor,
  serveOtherOrigin,
} from './harness.mjs';

let display;
let session;
let server;
let otherOrigin;

before(async () => {
  display = await startDisplay();
  session = await startSession(display);
  await session.setScriptTimeout(180000);
  await waitForPage(session);
  ({ origin: otherOrigin, server } = await serveOtherOrigin());
});

after(async () => {
  await session?.stop();
  server?.close();
  await display?.stop();
});

const appInfo = { version: '0.1.0', debug: false };

test('the page answers: app_info with and without arguments, unknown and refused commands', async () => {
  const cases = [
    ['app_info', null, { ok: true, value: appInfo }],
    ['app_info', {}, { ok: true, value: appInfo }],
    ['app_info', { verbose: true, label: 'other' }, { ok: true, value: appInfo }],
    ['update_all', {}, { ok: false, error: 'Command update_all not found' }],
    ['window_set_title', { title: 'Hacked' }, { ok: false, error: 'Command window_set_title not allowed by ACL' }],
    ['window_set_size', { width: 10, height: 10 }, { ok: false, error: 'Command window_set_size not allowed by ACL' }],
    ['resource_close', {}, { ok: false, error: 'command resource_close missing required key rid' }],
    ['resource_close', { rid: 1234 }, { ok: false, error: 'The resource id 1234 is invalid.' }],
    ['window_minimize', { label: 'settings' }, { ok: false, error: 'window not found' }],
    ['window_is_maximized', { label: 'main' }, { ok: true, value: false }],
  ];
  for (const [command, args, expected] of cases) {
    assert.deepEqual(await invoke(session, command, args), expected, `${command} ${JSON.stringify(args)}`);
  }
  // The key order of the answer is the host's.
  const text = await session.executeAsync('hostBridge.send("app_info").then((v) => arguments[0](JSON.stringify(v)))');
  assert.equal(text, '{"version":"0.1.0","debug":false}');
  assert.equal(await session.execute('return document.title'), 'Velmoran');
});

test('a call with a missing or wrong bridge key runs nothing and is never answered', async () => {
  const id = await findWindow(display);
  const raw = (key) =>
    session.executeAsync(
      `const [key, done] = arguments;
       const id = String(Math.random());
       const listener = (event) => {
         const answer = JSON.parse(event.detail);
         if (answer.id === id) done({ answered: typeof answer.answer === 'string' });
       };
       document.addEventListener('velmoran-test-raw-answer', listener);
       document.dispatchEvent(new CustomEvent('velmoran-test-raw-call', { detail: JSON.stringify({
         id, key, body: JSON.stringify({ cmd: 'window_minimize', args: {} }) }) }));`,
      [key],
    );
  for (const key of [null, '', 'not-the-bridge-key!!', 'x'.repeat(20)]) {
    // The host lets go of such a call without an answer, which the page's side never passes on.
    assert.deepEqual(await raw(key), { answered: false }, `key ${key}`);
  }
  // Later calls still answer, and the window was never minimized.
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: appInfo });
  assert.doesNotMatch(windowState(display, id), /HIDDEN/);
  assert.equal(await invoke(session, 'window_is_maximized', {}).then((a) => a.value), false);
});

test('a call the host lets go of without an answer rejects with a text that says so', async () => {
  for (const onWorker of [false, true]) {
    assert.deepEqual(
      await invoke(session, 'test_unanswered', { onWorker }, 60000),
      { ok: false, error: 'Command test_unanswered ended without an answer' },
      `on a worker thread: ${onWorker}`,
    );
  }
  assert.equal(await session.execute('return __velmoranBridgeState().pendingCalls'), 0);
});

test('an offer the page lets go of is no longer held by the host', async () => {
  await session.execute(await pageHostScript('updates.ts', '__pageUpdates'));
  const rid = (await invoke(session, 'test_offer', {})).value;
  const held = async () => (await invoke(session, 'test_resource_held', { rid })).value;
  assert.equal(await held(), true);
  const release = () => session.executeAsync(
    `const [rid, done] = arguments;
     const offer = { rid, currentVersion: '0.1.0', version: '0.2.0', date: null, body: null, rawJson: {} };
     new __pageUpdates.UpdateHandle(offer).release().then(() => done({ ok: true }), (error) => done({ ok: false, error }));`,
    [rid],
  );
  assert.deepEqual(await release(), { ok: true });
  assert.equal(await held(), false);
  assert.deepEqual(await release(), { ok: false, error: `The resource id ${rid} is invalid.` });
});

test('the page sees no host internals: only hostBridge and desktopHost', async () => {
  const seen = await session.execute(`return {
    webkit: typeof window.webkit,
    deliver: typeof __velmoranDeliver,
    keys: Object.keys(hostBridge).sort(),
    label: hostBridge.windowLabel,
    hosted: desktopHost,
    frozen: Object.isFrozen(hostBridge),
    replaced: (() => { try { globalThis.hostBridge = null; } catch {} return hostBridge !== null; })(),
    keyInDocument: document.documentElement.outerHTML.length > 0 && !/velmoran-bridge-key/.test(document.documentElement.outerHTML),
  };`);
  assert.deepEqual(seen, {
    webkit: 'undefined',
    deliver: 'undefined',
    keys: ['attachCallback', 'detachCallback', 'send', 'windowLabel'],
    label: 'main',
    hosted: true,
    frozen: true,
    replaced: true,
    keyInDocument: true,
  });
});

test('iframes get no bridge, the top frame stays on the application page, which gets it anew', async () => {
  await session.execute(
    `for (const src of arguments) {
       const frame = document.createElement('iframe');
       frame.src = src;
       document.body.appendChild(frame);
     }`,
    ['velmoran://localhost/index.html', `${otherOrigin}/framed`],
  );
  await waitFor(
    () => session.execute(`return [...document.querySelectorAll('iframe')].every((f) => {
      try { return f.contentDocument ? f.contentDocument.readyState === 'complete' : true; } catch { return true; }
    })`),
    { what: 'the frames' },
  );
  const sameOrigin = await session.execute(`const w = document.querySelectorAll('iframe')[0].contentWindow;
    return { bridge: typeof w.hostBridge, hosted: typeof w.desktopHost, webkit: typeof w.webkit };`);
  assert.deepEqual(sameOrigin, { bridge: 'undefined', hosted: 'undefined', webkit: 'undefined' });

  const frame = await session.findElement('iframe:nth-of-type(2)');
  await session.switchToFrame(frame);
  await waitFor(() => session.execute('return document.readyState === "complete" && location.href'), { what: 'frame' });
  const crossOrigin = await session.execute('return [location.origin, typeof hostBridge, typeof desktopHost, typeof webkit]');
  assert.deepEqual(crossOrigin, [otherOrigin, 'undefined', 'undefined', 'undefined']);
  await session.switchToFrame(null);

  // The top frame never shows another origin's page: the navigation is refused and
  // the application page stays, bridge and all. The host says when the load has
  // ended without leaving; the same document is still there.
  await session.execute('window.__before = true; location.href = arguments[0]', [`${otherOrigin}/page`]);
  await waitFor(() => session.programStderr().includes(`did not leave for ${otherOrigin}/page`), {
    what: 'the refused load to end',
  });
  const stayed = await session.execute(
    'return [location.origin, typeof hostBridge, typeof desktopHost, typeof webkit, window.__before === true]',
  );
  assert.deepEqual(stayed, ['velmoran://localhost', 'object', 'boolean', 'undefined', true]);

  await session.navigate('velmoran://localhost/index.html');
  await waitForPage(session);
  assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: appInfo });
});

test('10 000 concurrent calls are each answered once, and nothing is left waiting', async () => {
  const result = await session.executeAsync(`const done = arguments[0];
    const kinds = [
      ['app_info', {}, (a) => a.ok && a.value.version === '0.1.0'],
      ['update_all', {}, (a) => !a.ok && a.error === 'Command update_all not found'],
      ['window_is_maximized', {}, (a) => a.ok && a.value === false],
      ['resource_close', { rid: 7 }, (a) => !a.ok && a.error === 'The resource id 7 is invalid.'],
    ];
    const settled = new Array(10000).fill(0);
    let wrong = 0;
    const calls = settled.map((_, i) => {
      const [command, args, check] = kinds[i % kinds.length];
      return hostBridge.send(command, args).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))
        .then((answer) => { settled[i] += 1; if (!check(answer)) wrong += 1; });
    });
    // Once all have settled, the bridge lets go of every one of them.
    const end = performance.now() + 30000;
    const report = () => {
      const state = __velmoranBridgeState();
      if ((state.callbacks > 0 || state.pendingCalls > 0) && performance.now() < end) return setTimeout(report, 20);
      done({ once: settled.every((n) => n === 1), wrong, state });
    };
    Promise.all(calls).then(report);`);
  assert.deepEqual(result, { once: true, wrong: 0, state: { callbacks: 0, pendingCalls: 0 } });
});

test('a channel carrying 10 000 messages, some longer than 8191 bytes, delivers them in order', async () => {
  await session.execute(await pageHostScript());
  const result = await session.executeAsync(`const done = arguments[0];
    const before = __velmoranBridgeState().callbacks;
    const seen = [];
    let outOfOrder = 0;
    let bigOnes = 0;
    const channel = new __pageHost.HostChannel((message) => {
      if (message.n !== seen.length) outOfOrder += 1;
      if (message.pad.length === 10000) bigOnes += 1;
      seen.push(message.n);
    });
    const during = __velmoranBridgeState().callbacks;
    __pageHost.invokeHost('test_channel_burst', { onEvent: channel, count: 10000, bigEvery: 500, bigBytes: 10000 })
      .then((answer) => {
        const poll = () => {
          const state = __velmoranBridgeState();
          if (seen.length === 10000 && state.callbacks === before) {
            done({ answer, count: seen.length, outOfOrder, bigOnes, before, during, after: state.callbacks });
          } else setTimeout(poll, 20);
        };
        poll();
      }, (error) => done({ error }));`);
  assert.deepEqual(result, {
    answer: 10000,
    count: 10000,
    outOfOrder: 0,
    bigOnes: 20,
    before: result.before,
    during: result.before + 1,
    after: result.before,
  });
});
