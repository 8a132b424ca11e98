// Restart and exit in the real window, driven through WebDriver: the exit status,
// the argument check, and a restart that ends the program with 0 and starts
// exactly one new instance with the same arguments.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, realpathSync } from 'node:fs';
import { startDisplay, startSession, waitForPage, invoke, findWindow, waitFor, automationBinary } from './harness.mjs';

// The program's processes on this display: { pid, args } (args without argv[0]).
function programProcesses(display) {
  const exe = realpathSync(automationBinary);
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== exe) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (!environ.includes(`DISPLAY=${display.display}`)) continue;
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').slice(1, -1);
      found.push({ pid: Number(entry), args });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

async function withProgram(body) {
  const display = await startDisplay();
  const session = await startSession(display);
  try {
    await session.setScriptTimeout(120000);
    await waitForPage(session);
    await body(display, session);
  } finally {
    await session.stop();
    await display.stop();
  }
}

// The program's exit status once it has ended (0 included).
const exitStatus = async (session, what) => {
  await waitFor(() => session.exitStatus() !== null, { timeout: 30000, what });
  return session.exitStatus();
};

test('process_exit needs its code, update commands answer meanwhile; with 3 the program ends with status 3', async () => {
  await withProgram(async (display, session) => {
    const missing = await invoke(session, 'process_exit', {});
    assert.deepEqual(missing, { ok: false, error: 'command process_exit missing required key code' });
    const wrong = await invoke(session, 'process_exit', { code: 'three' });
    assert.equal(wrong.ok, false);
    assert.match(wrong.error, /^invalid args `code` for command `process_exit`: /);
    // The update commands answer from their worker threads: the built-in server is
    // out of reach here, which may pass, and no offer was made.
    const check = await invoke(session, 'update_check', null, 90000);
    assert.equal(check.ok, false, JSON.stringify(check));
    assert.equal(check.error.transient, true, JSON.stringify(check));
    assert.equal(typeof check.error.message, 'string');
    assert.notEqual(check.error.message, '');
    assert.deepEqual(await invoke(session, 'update_download_and_install', { rid: 5, onEvent: '__HOST_CHANNEL__:1' }), {
      ok: false,
      error: 'The resource id 5 is invalid.',
    });
    // The page may watch for the network's return.
    assert.deepEqual(await invoke(session, 'update_watch_network', { onEvent: '__HOST_CHANNEL__:2' }), { ok: true, value: null });
    // The program runs on.
    assert.deepEqual(await invoke(session, 'app_info', {}), { ok: true, value: { version: '0.1.0', debug: false } });
    assert.ok(await findWindow(display));

    // The answer may or may not reach the page before the program goes.
    await invoke(session, 'process_exit', { code: 3 }, 3000).catch(() => null);
    assert.equal(await exitStatus(session, 'the exit status'), 3);
  });
});

test('process_exit with 0 ends the program with status 0', async () => {
  await withProgram(async (display, session) => {
    await invoke(session, 'process_exit', { code: 0 }, 3000).catch(() => null);
    assert.equal(await exitStatus(session, 'the exit status'), 0);
  });
});

test('process_restart ends the program with 0 and starts exactly one new instance with the same arguments', async () => {
  await withProgram(async (display, session) => {
    const before = programProcesses(display);
    assert.equal(before.length, 1, JSON.stringify(before));
    const [old] = before;

    await invoke(session, 'process_restart', null, 3000).catch(() => null);
    assert.equal(await exitStatus(session, 'the old instance to end'), 0);

    const started = await waitFor(
      () => {
        const now = programProcesses(display).filter((p) => p.pid !== old.pid);
        return now.length ? now : false;
      },
      { timeout: 30000, what: 'the new instance' },
    );
    try {
      // The new instance opens its own window; by then any second one would be there too.
      await findWindow(display);
      const all = programProcesses(display).filter((p) => p.pid !== old.pid);
      assert.equal(all.length, 1, JSON.stringify(all));
      assert.deepEqual(all[0].args, old.args);
      assert.equal(programProcesses(display).some((p) => p.pid === old.pid), false);
    } finally {
      for (const { pid } of programProcesses(display)) {
        if (started.some((p) => p.pid === pid)) process.kill(pid, 'SIGTERM');
      }
    }
  });
});
