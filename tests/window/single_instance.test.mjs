// One instance per user, with the real program under openbox. A second launch
// hands its arguments to the running program on the session bus and ends with 0;
// the running window comes to the front. Without a session bus the profile's
// lock alone turns the second launch away. Either way the second process opens
// nothing of the profile: every file it touches is traced (strace) until it ends.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { once } from 'node:events';
import {
  buildDir, startDisplay, startSession, waitForPage, invoke, findWindow, windowsNamed, launch, run, waitFor, tempDir,
} from './harness.mjs';
import { profileFolders, tracedLaunch } from './traced_launch.mjs';

const velmoran = join(buildDir, 'velmoran');

// A session bus of the test's own: { address, stop() }.
async function startSessionBus() {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const [address] = await Promise.race([
    once(createInterface({ input: bus.stdout }), 'line'),
    once(bus, 'exit').then(() => {
      throw new Error('the session bus did not start');
    }),
  ]);
  return {
    address,
    async stop() {
      if (bus.exitCode === null) {
        bus.kill();
        await once(bus, 'exit');
      }
    },
  };
}

let display;
let work;

before(async () => {
  display = await startDisplay();
  work = tempDir('velmoran-instance-');
});

after(async () => {
  await display?.stop();
  run('rm', ['-rf', work]);
});

const windowPid = (id) => Number(run('xdotool', ['getwindowpid', id], display.env)) || null;
const activeWindow = () => run('xdotool', ['getactivewindow'], display.env)?.trim();

async function secondLaunch(env, args, name) {
  const second = await tracedLaunch(velmoran, args, env, join(work, `${name}.trace`));
  process.stdout.write(`# the second launch (${name}) ended after ${second.ms} ms\n`);
  return second;
}

// Another program's window over ours, which then has the focus.
async function coverWith() {
  const cover = launch(join(buildDir, 'velmoran_drag_source'), ['file:///tmp/cover'], display);
  const coverId = await findWindow(display, 'velmoran-drag-source');
  await waitFor(() => activeWindow() === coverId, { what: 'the other window in front' });
  return cover;
}

test('on a session bus a second launch hands on and ends with 0; the running window comes to the front', async () => {
  const bus = await startSessionBus();
  const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  const first = launch(velmoran, [], { env });
  let cover;
  try {
    const id = await findWindow(display);
    cover = await coverWith();

    // The time a launcher would give: later than any input the display has seen.
    const second = await secondLaunch({ ...env, DESKTOP_STARTUP_ID: 'velmoran-test_TIME4000000000' }, ['--from-the-launcher'], 'bus');
    assert.equal(second.code, 0, second.stderr);
    assert.deepEqual(second.profileFiles, []);
    assert.ok(second.touched.length > 0, 'the trace recorded the launch');
    await waitFor(() => activeWindow() === id, { what: 'the running window in front' });
    assert.deepEqual(windowsNamed(display), [id]);
    assert.equal(first.child.exitCode, null, 'the first runs on');
  } finally {
    cover?.child.kill();
    first.child.kill();
    await first.exited;
    await bus.stop();
  }
});

test('without a session bus a second launch finds the profile locked and ends with 0; a crash leaves no lock behind', async () => {
  const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(work, 'no-bus')}` };
  const first = launch(velmoran, [], { env });
  let third;
  try {
    const id = await findWindow(display);
    const second = await secondLaunch(env, [], 'no-bus');
    assert.equal(second.code, 0, second.stderr);
    // It looked at the lock, and at nothing else of the profile.
    const lock = join(profileFolders(display.env)[0], 'instance.lock');
    assert.ok(second.profileFiles.includes(lock), JSON.stringify(second.profileFiles));
    assert.deepEqual(second.profileFiles.filter((path) => path !== lock && !profileFolders(display.env).includes(path)), []);
    assert.match(second.stderr, /another instance runs on .* and cannot be reached/);
    assert.deepEqual(windowsNamed(display), [id]);

    // The first ends as a crash ends it: the next launch opens its window.
    first.child.kill('SIGKILL');
    await first.exited;
    third = launch(velmoran, [], { env });
    await findWindow(display);
    assert.equal(third.child.exitCode, null);
  } finally {
    first.child.kill();
    third?.child.kill();
    await Promise.all([first.exited, third?.exited]);
  }
});

test('a restart on a session bus hands the instance to the new process, which opens its window', async () => {
  const bus = await startSessionBus();
  const session = await startSession({ ...display, env: { ...display.env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
  try {
    await session.setScriptTimeout(120000);
    await waitForPage(session);
    // The new window may take the old one's id: the processes tell them apart.
    const oldPid = windowPid(await findWindow(display));
    await invoke(session, 'process_restart', null, 3000).catch(() => null);
    await waitFor(() => session.exitStatus() !== null, { timeout: 30000, what: 'the old instance to end' });
    assert.equal(session.exitStatus(), 0);
    await waitFor(() => windowsNamed(display).some((id) => ![oldPid, null].includes(windowPid(id))), {
      timeout: 60000,
      what: 'the window of the new instance',
    });
  } finally {
    await session.stop();
    // The new instance runs outside the session: end it by its window's process.
    for (const id of windowsNamed(display)) {
      const pid = windowPid(id);
      if (pid) process.kill(pid, 'SIGTERM');
    }
    await waitFor(() => windowsNamed(display).length === 0, { what: 'the windows gone' });
    await bus.stop();
  }
});
