#!/usr/bin/env node
// What the idle chat screen costs: the CPU time of each whole process tree while it
// shows the chat screen with motion on and nothing else happening, for the desktop
// host (the real window under Xvfb with openbox) and for Debian's chromium (headless)
// showing the same built page from loopback HTTP. The two are measured one after the
// other, in rounds, in the same run; each round prints both and their ratio, and the
// end the median and spread.
//
// Velmoran is measured in three states, one after the other in each round: its
// window active ("focused"), shown while another program's window has the focus
// ("unfocused"), and minimized. Chromium runs the page headless, where nothing
// takes its focus, so it moves as a watched window does: the peer for every state.
// Goals: focused at most 0.6 x chromium, unfocused at most a tenth of it, minimized
// about nothing. "A day" is 2 focused hours in 8, the other 6 unfocused.
//
//   node bench/idle-cpu.mjs [path/to/velmoran] [seconds] [rounds]
// VELMORAN_IDLE_PAGE=DIR shows chromium another build of the page than page/dist
// (the one built into an older executable, say); VELMORAN_IDLE_REFERENCE_PAGE=DIR
// also measures chromium on a second build of the page in every round.
// GDK_SCALE=2 measures both at display scale 2.
// VELMORAN_IDLE_ONLY_HOST=1 leaves chromium out (for quick comparisons of builds).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { cpuByProcess } from './process-cpu.mjs';
import { chromiumFlags, ensurePageBuilt, serveDirectory } from '../tests/browser/browser.mjs';
import { findWindow, launch, root, run, startDisplay } from '../tests/window/harness.mjs';

const host = process.argv[2] ?? join(process.env.VELMORAN_BUILD_DIR ?? join(root, 'build'), 'velmoran');
const seconds = Number(process.argv[3] ?? 20);
const rounds = Number(process.argv[4] ?? 3);
const referencePage = process.env.VELMORAN_IDLE_REFERENCE_PAGE;
// GDK_SCALE=2 draws velmoran at display scale 2: chromium then draws at the same scale.
const scaleFlags = process.env.GDK_SCALE ? [`--force-device-scale-factor=${process.env.GDK_SCALE}`] : [];
const otherWindow = join(dirname(host), 'velmoran_drag_source');
const onlyHost = process.env.VELMORAN_IDLE_ONLY_HOST === '1';
// The splash takes about 3.8 s and its fade 0.5 s; measuring starts well after.
const SETTLE_MS = 8000;
// After a change of state, the page follows within a second.
const SWITCH_MS = 2000;
const FOCUSED_HOURS = 2;
const DAY_HOURS = 8;

/** Share of one core the tree of `pid` uses over `seconds`, after `settleMs`. */
async function idleShare(pid, settleMs = SETTLE_MS) {
  await sleep(settleMs);
  const start = cpuByProcess(pid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const end = cpuByProcess(pid);
  const elapsed = (performance.now() - t0) / 1000;
  let total = 0;
  for (const [p, cpu] of end) total += cpu - (start.get(p) ?? 0);
  return total / elapsed;
}

async function stopProcess(child, exited) {
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(5000)]);
  child.kill('SIGKILL');
  await sleep(800);
}

/** The host's shares with its window active, shown behind another window, and minimized. */
async function velmoranShares(display) {
  const other = launch(otherWindow, [], display);
  const app = launch(host, [], display);
  try {
    const window = await findWindow(display, 'Velmoran', 60_000);
    const elsewhere = await findWindow(display, 'velmoran-drag-source', 60_000);
    run('xdotool', ['windowactivate', '--sync', window], display.env);
    const focused = await idleShare(app.child.pid);
    run('xdotool', ['windowactivate', '--sync', elsewhere], display.env);
    const unfocused = await idleShare(app.child.pid, SWITCH_MS);
    run('xdotool', ['windowminimize', '--sync', window], display.env);
    return { focused, unfocused, minimized: await idleShare(app.child.pid, SWITCH_MS) };
  } finally {
    await stopProcess(app.child, app.exited);
    await stopProcess(other.child, other.exited);
  }
}

async function chromiumShare(url) {
  const profile = mkdtempSync(join(tmpdir(), 'velmoran-chromium-'));
  const child = spawn(
    '/usr/bin/chromium',
    ['--headless', ...chromiumFlags, `--user-data-dir=${profile}`, '--window-size=1440,1024', ...scaleFlags, url],
    { stdio: 'ignore' },
  );
  const exited = new Promise((resolve) => child.on('exit', resolve));
  try {
    return await idleShare(child.pid);
  } finally {
    await stopProcess(child, exited);
    rmSync(profile, { recursive: true, force: true });
  }
}

const percent = (share) => `${(share * 100).toFixed(1)}%`;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const spread = (values) => `${percent(Math.min(...values))}-${percent(Math.max(...values))}`;

if (!existsSync(host)) throw new Error(`no executable at ${host}: run scripts/build.sh first or pass its path`);
if (!existsSync(otherWindow)) throw new Error(`no ${otherWindow}: build the window tests first`);
const pageDir = process.env.VELMORAN_IDLE_PAGE;
if (!pageDir) await ensurePageBuilt();
const page = await serveDirectory(pageDir);
const reference = referencePage ? await serveDirectory(referencePage) : null;
// A screen with room for the whole window at the display scale.
const scale = Number(process.env.GDK_SCALE ?? 1) || 1;
const display = await startDisplay({ width: 1600 * scale, height: 1200 * scale });
const states = ['focused', 'unfocused', 'minimized'];
const results = { chromium: [], reference: [], ratioToReference: [], day: [], dayRatio: [] };
for (const state of states) [results[state], results[`${state}Ratio`]] = [[], []];
const dayShare = ({ focused, unfocused }) => (FOCUSED_HOURS * focused + (DAY_HOURS - FOCUSED_HOURS) * unfocused) / DAY_HOURS;
console.log(`Idle chat screen, motion on: CPU of the whole process tree over ${seconds} s`);
console.log(`(after ${SETTLE_MS / 1000} s to settle, ${SWITCH_MS / 1000} s after each change of state), as a share of one core; ${rounds} rounds`);
try {
  for (let round = 1; round <= rounds; round++) {
    const ours = await velmoranShares(display);
    for (const state of states) results[state].push(ours[state]);
    results.day.push(dayShare(ours));
    let line = `  round ${round}: velmoran ${states.map((state) => `${state} ${percent(ours[state])}`).join(', ')}`;
    if (onlyHost) {
      console.log(line);
      continue;
    }
    const peer = await chromiumShare(page.url);
    results.chromium.push(peer);
    for (const state of states) results[`${state}Ratio`].push(ours[state] / peer);
    results.dayRatio.push(dayShare(ours) / peer);
    line += `; chromium ${percent(peer)}; ratios ${states.map((state) => (ours[state] / peer).toFixed(3)).join(', ')}`;
    if (reference) {
      const old = await chromiumShare(reference.url);
      results.reference.push(old);
      results.ratioToReference.push(ours.focused / old);
      line += `; chromium on the reference page ${percent(old)}, velmoran focused / that ${(ours.focused / old).toFixed(3)}`;
    }
    console.log(line);
  }
} finally {
  await display.stop();
  await page.close();
  await reference?.close();
}
const summary = (name, values) => `${name} median ${percent(median(values))} (spread ${spread(values)})`;
const ratioSummary = (name, values, goal) =>
  `ratio ${name}: median ${median(values).toFixed(3)} (spread ${Math.min(...values).toFixed(3)}-${Math.max(...values).toFixed(3)}${goal ? `; goal: ${goal}` : ''})`;
for (const state of states) console.log(`  ${summary(`velmoran ${state}`, results[state])}`);
console.log(`  ${summary(`velmoran over a day (${FOCUSED_HOURS} focused hours in ${DAY_HOURS})`, results.day)}`);
if (onlyHost) process.exit(0);
console.log(`  ${summary('chromium', results.chromium)}`);
const goals = { focused: 'at most 0.6', unfocused: 'at most 0.1', minimized: 'about 0' };
for (const state of states) console.log(`  ${ratioSummary(`velmoran ${state} / chromium`, results[`${state}Ratio`], goals[state])}`);
console.log(`  ${ratioSummary('velmoran over a day / chromium', results.dayRatio)}`);
if (reference) {
  console.log(`  ${summary('chromium on the reference page', results.reference)}`);
  console.log(`  ${ratioSummary('velmoran focused / chromium on the reference page', results.ratioToReference)}`);
}
