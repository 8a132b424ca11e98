// Start-up and memory of the shipped window against WebKitGTK's MiniBrowser showing
// the same built page from a loopback HTTP server, measured in the same run:
//   exec to the page's first animation frame (median of several starts), and the
//   memory (PSS) of the whole process tree 10 s after start.
// Usage: node bench/startup-memory.mjs [runs]   (after scripts/build.sh)
import { createServer } from 'node:http';
import { readFileSync, existsSync } from 'node:fs';
import { join, extname } from 'node:path';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { root, buildDir, startDisplay, launch } from '../tests/window/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const dist = join(root, 'page', 'dist');
const bench = join(buildDir, 'bench', 'velmoran_bench');
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
for (const file of [join(dist, 'index.html'), bench, miniBrowser]) {
  if (!existsSync(file)) throw new Error(`missing ${file}: run scripts/build.sh first`);
}

let frameWaiter = null;
const probe = (url) =>
  `<script>requestAnimationFrame(() => fetch('${url}?t=' + (performance.timeOrigin + performance.now()), {mode: 'no-cors'}));</script>`;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname;
  if (path === '/first-frame') {
    frameWaiter?.(Number(new URL(request.url, 'http://x').searchParams.get('t')));
    response.end();
    return;
  }
  const file = join(dist, path === '/' ? 'index.html' : path);
  if (!file.startsWith(dist) || !existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  let body = readFileSync(file);
  if (path === '/') body = body.toString().replace('<head>', `<head>${probe(probeUrl)}`);
  response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const probeUrl = `http://127.0.0.1:${server.address().port}/first-frame`;
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

const programs = {
  velmoran: (display) => launch(bench, [], { env: { ...display.env, VELMORAN_BENCH_PROBE_URL: probeUrl } }),
  MiniBrowser: (display) => launch(miniBrowser, [pageUrl], display),
};

function descendants(pid) {
  const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid='], { encoding: 'utf8' })
    .trim().split('\n').map((line) => line.trim().split(/\s+/).map(Number));
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [p, pp] of table) if (pp === tree[i]) tree.push(p);
  return tree;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      total += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {}
  }
  return total;
}

async function stop(app) {
  app.child.kill('SIGTERM');
  await Promise.race([app.exited, sleep(5000)]);
  app.child.kill('SIGKILL');
  await sleep(800); // the helper processes go about 0.4 s after their host
}

async function firstFrame(display, name) {
  const frame = new Promise((resolve) => (frameWaiter = resolve));
  const started = Date.now();
  const app = programs[name](display);
  const at = await Promise.race([frame, sleep(60000).then(() => NaN)]);
  await stop(app);
  return at - started;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const display = await startDisplay();
try {
  const times = { velmoran: [], MiniBrowser: [] };
  await firstFrame(display, 'velmoran'); // warm the file cache for both
  await firstFrame(display, 'MiniBrowser');
  for (let i = 0; i < runs; i++) {
    for (const name of Object.keys(programs)) times[name].push(await firstFrame(display, name));
  }
  const memory = {};
  for (const name of Object.keys(programs)) {
    const app = programs[name](display);
    await sleep(10000);
    memory[name] = pssKiB(app.child.pid);
    await stop(app);
  }
  const t = { velmoran: median(times.velmoran), MiniBrowser: median(times.MiniBrowser) };
  console.log(`exec to first animation frame, median of ${runs}: velmoran ${t.velmoran.toFixed(0)} ms, MiniBrowser ${t.MiniBrowser.toFixed(0)} ms`);
  console.log(`  all runs: velmoran ${times.velmoran.map((v) => v.toFixed(0)).join(' ')}; MiniBrowser ${times.MiniBrowser.map((v) => v.toFixed(0)).join(' ')}`);
  console.log(`memory (PSS of the process tree) 10 s after start: velmoran ${(memory.velmoran / 1024).toFixed(1)} MiB, MiniBrowser ${(memory.MiniBrowser / 1024).toFixed(1)} MiB`);
  console.log(`startup ratio velmoran/MiniBrowser: ${(t.velmoran / t.MiniBrowser).toFixed(2)}x (goal <= 1.0x)`);
  console.log(`memory ratio velmoran/MiniBrowser: ${(memory.velmoran / memory.MiniBrowser).toFixed(2)}x (goal <= 1.0x)`);
} finally {
  await display.stop();
  server.close();
}
