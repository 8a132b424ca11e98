// Shared set-up for the page's browser tests: builds the page when its sources are
// newer than page/dist, serves page/dist over loopback HTTP, launches Debian's
// chromium through playwright-core, and offers a recording stand-in for the host's
// globals (`desktopHost`, `hostBridge`) to inject before the page's own script.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const pageDir = fileURLToPath(new URL('../../page/', import.meta.url));
export const distDir = join(pageDir, 'dist');

const require = createRequire(join(pageDir, 'package.json'));
const { chromium } = require('playwright-core');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

function newestSource(dir) {
  let newest = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) continue;
    newest = Math.max(newest, statSync(join(dir, entry.name)).mtimeMs);
  }
  return newest;
}

function builtAt() {
  try {
    return statSync(join(distDir, 'index.html')).mtimeMs;
  } catch {
    return -1;
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Builds the page unless dist/ is newer than every file in page/ itself. Several
// test processes may ask at once: one builds, the others wait for its lock.
export async function ensurePageBuilt() {
  const lock = join(tmpdir(), 'velmoran-page-build.lock');
  for (let waited = 0; ; waited += 200) {
    try {
      mkdirSync(lock);
      break;
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
      // A lock older than three minutes was left by a build that died.
      if (Date.now() - statSync(lock, { throwIfNoEntry: false })?.mtimeMs > 180_000) rmdirSync(lock, { recursive: true });
      if (waited > 300_000) throw new Error('page build lock held for five minutes');
      await sleep(200);
    }
  }
  try {
    if (builtAt() < newestSource(pageDir)) {
      execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], { cwd: pageDir, stdio: 'inherit' });
    }
  } finally {
    rmdirSync(lock);
  }
}

// Serves `root` on 127.0.0.1 at a free port; "/" is index.html.
export async function serveDirectory(root = distDir) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(normalize(root) + sep)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    response
      .writeHead(200, { 'content-type': contentTypes[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' })
      .end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Debian's chromium, headless; playwright gives every launch a fresh user-data-dir.
// Debian's chromium on a machine with a closed network: no background traffic.
export const chromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Headless chromium hides scrollbars unless `showScrollbars` is set.
export async function launchChromium({ showScrollbars = false } = {}) {
  return chromium.launch({
    ignoreDefaultArgs: showScrollbars ? ['--hide-scrollbars'] : [],
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', ...chromiumFlags],
    timeout: 60_000,
  });
}

// The built page served and a browser to show it: what a test file needs first.
export async function startPageBrowser(options = {}) {
  await ensurePageBuilt();
  const server = await serveDirectory();
  const browser = await launchChromium(options);
  return {
    url: server.url,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Runs in the page before its own script: a host bridge that records every call as
// { command, args } with the arguments as the JSON the real bridge would send, and
// answers from `answers` (a command's answer, { error } to reject, or
// { pending: true } for a call that is never answered). With `hosted` false only
// `hostBridge` is defined, so nothing may use it.
function installHostStandIn({ hosted, label, answers }) {
  const calls = [];
  const callbacks = new Map();
  let nextCallback = 1;
  globalThis.__hostCalls = calls;
  globalThis.__hostCallbacks = callbacks;
  if (hosted) globalThis.desktopHost = true;
  globalThis.hostBridge = {
    windowLabel: label,
    send(command, args = {}, options) {
      calls.push({ command, args: JSON.stringify(args), options: options === undefined ? null : JSON.stringify(options) });
      const answer = Object.prototype.hasOwnProperty.call(answers, command) ? answers[command] : null;
      if (answer && typeof answer === 'object' && 'error' in answer) return Promise.reject(answer.error);
      if (answer && typeof answer === 'object' && answer.pending === true) return new Promise(() => {});
      return Promise.resolve(answer);
    },
    attachCallback(callback) {
      const id = nextCallback++;
      callbacks.set(id, callback);
      return id;
    },
    detachCallback(id) {
      callbacks.delete(id);
    },
  };
}

export const defaultAnswers = { app_info: { version: '0.1.0', debug: false }, update_check: null };

export async function injectHostStandIn(context, { hosted = true, label = 'main', answers = defaultAnswers } = {}) {
  await context.addInitScript(installHostStandIn, { hosted, label, answers });
}

// A fresh context (`contextOptions`) with the host's stand-in, showing the served
// page from its splash on, and the page errors it reports.
export async function openHostedPage(env, contextOptions) {
  const context = await env.browser.newContext(contextOptions);
  await injectHostStandIn(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(env.url);
  await page.waitForSelector('.splash-logo', { timeout: 60_000 });
  return { page, errors, close: () => context.close() };
}

// The calls the stand-in has recorded so far.
export function hostCalls(page) {
  return page.evaluate(() => globalThis.__hostCalls ?? []);
}

// Polls `probe` in the page until it returns a truthy value.
export async function waitInPage(page, probe, arg, timeout = 30_000) {
  const handle = await page.waitForFunction(probe, arg, { timeout, polling: 50 });
  return handle.jsonValue();
}
