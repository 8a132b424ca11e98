#!/usr/bin/env node
// What the idle chat screen costs: the CPU time of each whole process tree while it
// shows the chat screen with motion on and nothing else happening, for the desktop
// host (the real window under Xvfb with openbox) and for Debian's chromium (headless)
// showing the same built page from loopback HTTP. The two are measured one after the
// other, in rounds, in the same run; each round prints both and their ratio, and the
// end the median and spread. Goal: velmoran at most a tenth of chromium.
//
//   node bench/idle-cpu.mjs [path/to/velmoran] [seconds] [rounds]
// VELMORAN_IDLE_PAGE=DIR shows chromium another build of the page than page/dist
// (the one built into an older executable, say); VELMORAN_IDLE_REFERENCE_PAGE=DIR
// also measures chromium on a second build of the page in every round.
// VELMORAN_IDLE_MINIMIZED=1 also measures velmoran with its window minimized;
// VELMORAN_IDLE_ONLY_HOST=1 leaves chromium out (for quick comparisons of builds).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { cpuByProcess } from './process-cpu.mjs';
import { chromiumFlags, ensurePageBuilt, serveDirectory } from '../tests/browser/browser.mjs';
import { findWindow, launch, root, run, startDisplay } from '../tests/window/harness.mjs';

const host = process.argv[2] ?? join(process.env.VELMORAN_BUILD_DIR ?? join(root, 'build'), 'velmoran');
const seconds = Number(process.argv[3] ?? 20);
const rounds = Number(process.argv[4] ?? 3);
const referencePage = process.env.VELMORAN_IDLE_REFERENCE_PAGE;
const alsoMinimized = process.env.VELMORAN_IDLE_MINIMIZED === '1';
const onlyHost = process.env.VELMORAN_IDLE_ONLY_HOST === '1';
// The splash takes about 3.8 s and its fade 0.5 s; measuring starts well after.
const SETTLE_MS = 8000;

/** Share of one core the tree of `pid` uses over `seconds`, after it has settled. */
async function idleShare(pid) {
  await sleep(SETTLE_MS);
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

/** The host's share with its window shown, and (if asked) then minimized. */
async function velmoranShare(display) {
  const app = launch(host, [], display);
  try {
    const window = await findWindow(display, 'Velmoran', 60_000);
    const shown = await idleShare(app.child.pid);
    if (!alsoMinimized) return { shown };
    run('xdotool', ['windowminimize', window], display.env);
    return { shown, minimized: await idleShare(app.child.pid) };
  } finally {
    await stopProcess(app.child, app.exited);
  }
}

async function chromiumShare(url) {
  const profile = mkdtempSync(join(tmpdir(), 'velmoran-chromium-'));
  const child = spawn(
    '/usr/bin/chromium',
    ['--headless', ...chromiumFlags, `--user-data-dir=${profile}`, '--window-size=1440,1024', url],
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
const pageDir = process.env.VELMORAN_IDLE_PAGE;
if (!pageDir) await ensurePageBuilt();
const page = await serveDirectory(pageDir);
const reference = referencePage ? await serveDirectory(referencePage) : null;
const display = await startDisplay({ width: 1600, height: 1200 });
const results = { velmoran: [], minimized: [], chromium: [], reference: [], ratio: [], ratioToReference: [] };
console.log(`Idle chat screen, motion on, window shown: CPU of the whole process tree over ${seconds} s`);
console.log(`(after ${SETTLE_MS / 1000} s to settle), as a share of one core; ${rounds} rounds`);
try {
  for (let round = 1; round <= rounds; round++) {
    const { shown: ours, minimized } = await velmoranShare(display);
    results.velmoran.push(ours);
    let line = `  round ${round}: velmoran ${percent(ours)}`;
    if (minimized !== undefined) {
      results.minimized.push(minimized);
      line += ` (minimized ${percent(minimized)})`;
    }
    if (onlyHost) {
      console.log(line);
      continue;
    }
    const peer = await chromiumShare(page.url);
    results.chromium.push(peer);
    results.ratio.push(ours / peer);
    line += `, chromium ${percent(peer)}, ratio ${(ours / peer).toFixed(3)}`;
    if (reference) {
      const old = await chromiumShare(reference.url);
      results.reference.push(old);
      results.ratioToReference.push(ours / old);
      line += `; chromium on the reference page ${percent(old)}, velmoran / that ${(ours / old).toFixed(3)}`;
    }
    console.log(line);
  }
} finally {
  await display.stop();
  await page.close();
  await reference?.close();
}
const summary = (name, values) => `${name} median ${percent(median(values))} (spread ${spread(values)})`;
console.log(`  ${summary('velmoran', results.velmoran)}`);
if (results.minimized.length) console.log(`  ${summary('velmoran minimized', results.minimized)}`);
if (onlyHost) process.exit(0);
console.log(`  ${summary('chromium', results.chromium)}`);
console.log(
  `  ratio velmoran / chromium: median ${median(results.ratio).toFixed(3)} ` +
    `(spread ${Math.min(...results.ratio).toFixed(3)}-${Math.max(...results.ratio).toFixed(3)}; goal: at most 0.1)`,
);
if (reference) {
  console.log(`  ${summary('chromium on the reference page', results.reference)}`);
  console.log(
    `  ratio velmoran / chromium on the reference page: median ${median(results.ratioToReference).toFixed(3)} ` +
      `(spread ${Math.min(...results.ratioToReference).toFixed(3)}-${Math.max(...results.ratioToReference).toFixed(3)})`,
  );
}
