#!/usr/bin/env node
// The cost of the page's animations.
//
// 1. Main-thread cost of one step of each animation in Debian's chromium: one
//    splash reveal frame, one head tick (idle and thinking), one ambient field
//    tick. Each step runs once per animation frame for a few seconds; the main
//    thread's busy time (script, style, layout, paint) beyond that of empty frames,
//    per step, is the step's cost. Printed against the 16.7 ms of a 60 Hz frame.
// 2. CPU time of the whole process tree over 60 s of the idle chat screen: the
//    desktop host (under Xvfb with openbox) against Debian's chromium (headless)
//    showing the same built page from loopback HTTP, in the same run; the ratio
//    host / chromium is printed (goal: at most 1.0x).
//
//   node bench/motion-bench.mjs [path/to/velmoran] [seconds]
// The host defaults to build/velmoran; without one, part 2 measures chromium alone.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { cpuByProcess } from './process-cpu.mjs';
import { chromiumFlags, ensurePageBuilt, launchChromium, pageDir, serveDirectory } from '../tests/browser/browser.mjs';
import { root, startDisplay, launch } from '../tests/window/harness.mjs';

const host = process.argv[2] ?? join(root, 'build', 'velmoran');
const seconds = Number(process.argv[3] ?? 60);
// The splash takes about 3.8 s and its fade 0.5 s; measuring starts well after.
const SETTLE_MS = 10_000;
const FRAME_BUDGET_MS = 1000 / 60;

const require = createRequire(join(pageDir, 'package.json'));
const fmt = (ms) => `${ms.toFixed(3)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// ---- 1. one step of each animation ---------------------------------------------

async function buildBenchPage() {
  const { build } = require('vite');
  const { default: preact } = require('@preact/preset-vite');
  const outDir = mkdtempSync(join(tmpdir(), 'velmoran-motion-bench-'));
  await build({
    root: import.meta.dirname,
    configFile: false,
    logLevel: 'warn',
    plugins: [preact()],
    resolve: { alias: { '@fontsource': join(pageDir, 'node_modules', '@fontsource') } },
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: join(import.meta.dirname, 'motion-frames.html') } },
  });
  return outDir;
}

async function busyTime(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
}

async function measureSteps() {
  const outDir = await buildBenchPage();
  const server = await serveDirectory(outDir);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 992 } });
    await page.goto(`${server.url}motion-frames.html`);
    await page.waitForFunction(() => Array.isArray(window.benchSteps));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const frames = 240;
    const run = async (step) => {
      const before = await busyTime(cdp);
      const script = await page.evaluate(([s, n]) => window.benchRun(s, n), [step, frames]);
      return { busy: ((await busyTime(cdp)) - before) / frames, script };
    };
    await run('none'); // warm up
    const results = {};
    for (let round = 0; round < 5; round++) {
      for (const step of await page.evaluate(() => window.benchSteps)) {
        (results[step] ??= []).push(await run(step));
      }
    }
    const empty = median(results.none.map((r) => r.busy));
    console.log(`\nOne animation step, main thread, Debian chromium (median of 5 x ${frames} frames)`);
    console.log(`  empty frame: ${fmt(empty)} busy`);
    for (const [step, runs] of Object.entries(results)) {
      if (step === 'none') continue;
      const cost = Math.max(0, median(runs.map((r) => r.busy)) - empty);
      const script = median(runs.map((r) => r.script));
      const share = ((cost / FRAME_BUDGET_MS) * 100).toFixed(1);
      console.log(`  ${step.padEnd(14)} ${fmt(cost)} busy beyond an empty frame (script ${fmt(script)}), ${share}% of a 60 Hz frame`);
    }
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
}

// ---- 2. idle chat screen, whole process tree -----------------------------------

/** CPU seconds the tree of `pid` uses over `seconds`, after it has settled. */
async function idleCpu(pid) {
  await sleep(SETTLE_MS);
  const start = cpuByProcess(pid);
  await sleep(seconds * 1000);
  const end = cpuByProcess(pid);
  let total = 0;
  for (const [p, cpu] of end) total += cpu - (start.get(p) ?? 0);
  return { total, processes: end.size };
}

async function stopProcess(child, exited) {
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(5000)]);
  child.kill('SIGKILL');
  await sleep(800);
}

async function hostIdleCpu() {
  const display = await startDisplay({ width: 1600, height: 1200 });
  try {
    const app = launch(host, [], display);
    const usage = await idleCpu(app.child.pid);
    await stopProcess(app.child, app.exited);
    return usage;
  } finally {
    await display.stop();
  }
}

async function chromiumIdleCpu() {
  const server = await serveDirectory();
  const profile = mkdtempSync(join(tmpdir(), 'velmoran-chromium-'));
  try {
    const child = spawn(
      '/usr/bin/chromium',
      ['--headless', ...chromiumFlags, `--user-data-dir=${profile}`, '--window-size=1440,1024', server.url],
      { stdio: 'ignore' },
    );
    const exited = new Promise((resolve) => child.on('exit', resolve));
    const usage = await idleCpu(child.pid);
    await stopProcess(child, exited);
    return usage;
  } finally {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

await ensurePageBuilt();
await measureSteps();

console.log(`\nIdle chat screen, CPU time of the whole process tree over ${seconds} s (after ${SETTLE_MS / 1000} s to settle)`);
const peer = await chromiumIdleCpu();
console.log(`  chromium (headless, same page):  ${peer.total.toFixed(2)} s CPU in ${peer.processes} processes`);
if (existsSync(host)) {
  const ours = await hostIdleCpu();
  console.log(`  velmoran (${host}):  ${ours.total.toFixed(2)} s CPU in ${ours.processes} processes`);
  console.log(`  ratio velmoran / chromium: ${(ours.total / peer.total).toFixed(2)}x (goal: at most 1.0x)`);
} else {
  console.log(`  velmoran: no executable at ${host}; pass its path as the first argument`);
}
