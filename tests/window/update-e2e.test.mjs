// Self-update as a person meets it, in the real window under Xvfb: the header offers
// the new version, one click downloads it with a rising percentage, the download is
// verified and swapped in, the old program ends with status 0 and the new one runs
// from the same install folder. A tampered download is refused in the header and
// changes nothing.
//
// The test makes its own signing key (minisign), CA and server certificate (openssl)
// and serves the update from a local HTTPS server. It builds, in its own CMake
// folder (first run: a full build, later runs: two files and the links):
//   - the old program, version 0.1.0, as the automation executable, so that
//     WebDriver can read the page exactly;
//   - the new program, version 0.2.0, with scripts/release.sh, which signs it and
//     writes the manifest the server offers;
//   - the automation executable at 0.2.0, drawn once to know what the new program's
//     header looks like.
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  buildDir, capture, lightPixels, root, run, startDisplay, startSession, tempDir, waitFor, waitForPage, windowGeometry,
} from './harness.mjs';
import { makeCertificates, makeSigningKey, startUpdateServer } from '../fixtures/update-e2e/update-server.mjs';

const e2eBuild = process.env.VELMORAN_E2E_BUILD_DIR ?? join(buildDir, 'e2e');
const MINUTE = 60_000;

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

function cmake(args) {
  const result = spawnSync('cmake', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  if (result.status !== 0) throw new Error(`cmake ${args.join(' ')}\n${result.stdout}\n${result.stderr}`);
}

// Every process whose executable is `path` (a replaced executable reads "(deleted)").
function processesRunning(path) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].startsWith('Z');
  } catch {
    return false;
  }
}

// The X window of a process, found by its _NET_WM_PID.
function windowOf(display, pid) {
  const ids = run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Velmoran$'], display.env);
  return ids?.trim() ? ids.trim().split('\n')[0] : null;
}

let work, keys, certs, server, published;
let oldProgram, referenceProgram;

before(async () => {
  work = tempDir('velmoran-update-e2e-');
  keys = makeSigningKey(work);
  certs = makeCertificates(work);
  server = await startUpdateServer({ ...certs, chunks: 40, downloadMs: 4000 });
  const settings = [
    `-DVELMORAN_UPDATE_ENDPOINT=${server.origin}/latest.json`,
    `-DVELMORAN_UPDATE_PUBKEY=${keys.pubkeyBase64}`,
    `-DVELMORAN_TEST_CA_FILE=${certs.caFile}`,
    '-DVELMORAN_INSTALLER_KIND=',
  ];

  // The old program.
  cmake(['-S', root, '-B', e2eBuild, '-DCMAKE_BUILD_TYPE=Release', '-DVELMORAN_BUILD_TESTS=ON',
    '-DVELMORAN_VERSION=0.1.0', ...settings]);
  cmake(['--build', e2eBuild, '--target', 'velmoran_automation', '-j', '2']);
  oldProgram = join(work, 'velmoran-0.1.0');
  copyFileSync(join(e2eBuild, 'velmoran_automation'), oldProgram);
  chmodSync(oldProgram, 0o755);

  // The new program, published the way the publisher does it.
  const publish = join(work, 'publish');
  const release = spawnSync('bash', [join(root, 'scripts/release.sh'),
    '--version', '0.2.0', '--secret-key', keys.secretKey, '--url-base', `${server.origin}/files/`,
    '--notes', 'The second release.', '--out', publish, '--build-dir', e2eBuild, '--', ...settings,
  ], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  assert.equal(release.status, 0, `release.sh failed:\n${release.stdout}\n${release.stderr}`);
  const name = 'velmoran-0.2.0-linux-x86_64';
  published = {
    manifest: readFileSync(join(publish, 'latest.json'), 'utf8'),
    bytes: readFileSync(join(publish, name)),
    hash: sha256(join(publish, name)),
    name,
  };
  server.state.manifest = published.manifest;

  // What the new program's header looks like, drawn by the same sources at 0.2.0.
  cmake(['-S', root, '-B', e2eBuild, '-DVELMORAN_BUILD_TESTS=ON']);
  cmake(['--build', e2eBuild, '--target', 'velmoran_automation', '-j', '2']);
  referenceProgram = join(work, 'velmoran-0.2.0-automation');
  copyFileSync(join(e2eBuild, 'velmoran_automation'), referenceProgram);
  chmodSync(referenceProgram, 0o755);
}, { timeout: 30 * MINUTE });

let failed = false;
// A failing test keeps its folder: the screenshots in shots/ show what a person saw.
const kept = (body) => async () => {
  try {
    await body();
  } catch (error) {
    failed = true;
    throw error;
  }
};

after(async () => {
  await server?.close();
  if (!work) return;
  if (failed) console.error(`update-e2e: kept ${work} (screenshots in shots/)`);
  else rmSync(work, { recursive: true, force: true });
});

function screenshot(display, windowId, name) {
  mkdirSync(join(work, 'shots'), { recursive: true });
  run('import', ['-silent', '-window', windowId, join(work, 'shots', `${name}.png`)], display.env);
}

const mainWindow = (display) =>
  run('xdotool', ['search', '--onlyvisible', '--name', '^Velmoran$'], display.env).trim().split('\n')[0];

// An install folder holding the old program, a fresh temporary folder, a display,
// and the old program started from the install folder under WebDriver.
async function startOldProgram(label) {
  const install = join(work, `install-${label}`);
  const tmp = join(work, `tmp-${label}`);
  mkdirSync(install);
  mkdirSync(tmp);
  const executable = join(install, 'velmoran');
  copyFileSync(oldProgram, executable);
  chmodSync(executable, 0o755);
  const display = await startDisplay();
  const env = { ...display.env, TMPDIR: tmp };
  const session = await startSession({ ...display, env }, { binary: executable });
  await waitForPage(session);
  return { install, tmp, executable, display: { ...display, env }, session, stopDisplay: display.stop };
}

const badgeState = () => `
  const badge = document.querySelector('.update-badge');
  return badge && { text: badge.textContent, tag: badge.tagName, title: badge.title || null,
                    live: badge.getAttribute('aria-live') };`;

async function waitForOffer(session) {
  return waitFor(
    async () => {
      const badge = await session.execute(badgeState());
      return badge?.text === 'UPDATE TO V0.2.0' ? badge : null;
    },
    { timeout: 2 * MINUTE, interval: 250, what: 'the offer UPDATE TO V0.2.0' },
  );
}

// Records every text the badge shows from now on, in the page.
function recordBadgeTexts(session) {
  return session.execute(`
    window.__badgeTexts = [];
    let last = null;
    const note = () => {
      const text = document.querySelector('.update-badge')?.textContent ?? null;
      if (text !== last) window.__badgeTexts.push((last = text));
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`);
}

// Moves the pointer onto the middle of the badge, as a person would.
async function pointAtBadge(session, display) {
  const rect = await session.execute(`
    const r = document.querySelector('.update-badge').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
  const origin = windowGeometry(display, mainWindow(display));
  run('xdotool', ['mousemove', '--sync', String(Math.round(origin.x + rect.x)), String(Math.round(origin.y + rect.y))], display.env);
}

// Clicks the badge: the pointer moved onto it, a press and release.
async function clickBadge(session, display) {
  await pointAtBadge(session, display);
  run('xdotool', ['click', '1'], display.env);
}

// The screen below the badge, where its tooltip appears.
async function tooltipArea(session, display) {
  const rect = await session.execute(`
    const r = document.querySelector('.update-badge').getBoundingClientRect();
    return { x: r.x, bottom: r.bottom };`);
  const origin = windowGeometry(display, mainWindow(display));
  return { x: Math.round(origin.x + rect.x) - 80, y: Math.round(origin.y + rect.bottom), width: 400, height: 80 };
}

function cropScreen(display, { x, y, width, height }) {
  const bytes = execFileSync('import', ['-silent', '-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '-depth', '8', 'rgb:-'], {
    env: display.env,
    maxBuffer: 16 * 1024 * 1024,
  });
  return { width, height, bytes };
}

const badgeColours = `
  const style = getComputedStyle(document.querySelector('.update-badge'));
  return { color: style.color, border: style.borderTopColor };`;

const percentages = (texts) =>
  texts.filter((text) => text?.startsWith('DOWNLOADING ')).map((text) => Number(/^DOWNLOADING (\d+)%$/.exec(text)[1]));

// The bright pixels (the text) of a header region of a capture.
function textMask(shot, box) {
  const rows = [];
  for (let y = box.top; y < box.bottom; y++) {
    let row = '';
    for (let x = box.left; x < box.right; x++) {
      const i = (y * shot.width + x) * 3;
      row += shot.bytes[i] + shot.bytes[i + 1] + shot.bytes[i + 2] > 3 * 90 ? '#' : '.';
    }
    rows.push(row);
  }
  return rows.join('\n');
}

// How many cells two masks of the same region disagree on. Antialiasing can tip a
// pixel or two at the threshold from one drawing to the next.
function maskDistance(a, b) {
  let differing = 0;
  for (let i = 0; i < Math.max(a.length, b.length); i++) if (a[i] !== b[i]) differing++;
  return differing;
}

// The text of a region once the screen has settled (the chat screen moves into place
// as the splash fades): two captures in a row that agree.
async function settledMask(display, windowId, box) {
  let previous = null;
  return waitFor(
    async () => {
      const mask = textMask(capture(display, windowId), box);
      const settled = mask === previous && mask.includes('#');
      previous = mask;
      if (!settled) await sleep(300);
      return settled ? mask : null;
    },
    { timeout: 2 * MINUTE, what: 'a settled header' },
  );
}

// The version label's text and the region around it, once it has stopped moving.
async function versionLabel(session) {
  let previous = null;
  return waitFor(
    async () => {
      const label = await session.execute(`
        const v = document.querySelector('.chat-version'), r = v.getBoundingClientRect();
        return { text: v.textContent, left: r.left, top: r.top, right: r.right, bottom: r.bottom };`);
      const still = previous !== null && JSON.stringify(label) === JSON.stringify(previous);
      previous = label;
      if (!still) await sleep(300);
      return still && label;
    },
    { timeout: 2 * MINUTE, what: 'the version label in place' },
  ).then((label) => ({
    text: label.text,
    box: {
      left: Math.floor(label.left) - 2,
      top: Math.floor(label.top) - 2,
      right: Math.ceil(label.right) + 2,
      bottom: Math.ceil(label.bottom) + 2,
    },
  }));
}

describe('self-update in the real window', { timeout: 20 * MINUTE }, () => {
  test('a tampered download is refused in the header and changes nothing', kept(async () => {
    const tampered = Buffer.from(published.bytes);
    tampered[Math.floor(tampered.length / 2)] ^= 0x40;
    server.state.files = { [published.name]: tampered };
    const old = await startOldProgram('tampered');
    try {
      const offer = await waitForOffer(old.session);
      assert.deepEqual(offer, { text: 'UPDATE TO V0.2.0', tag: 'BUTTON', title: null, live: null });
      // The offer lights up under the pointer.
      assert.deepEqual(await old.session.execute(badgeColours), { color: 'rgb(163, 163, 163)', border: 'rgba(255, 255, 255, 0.08)' });
      await pointAtBadge(old.session, old.display);
      await waitFor(async () => (await old.session.execute(badgeColours)).color === 'rgb(255, 255, 255)', {
        timeout: MINUTE,
        what: 'the hover colours',
      });
      assert.deepEqual(await old.session.execute(badgeColours), { color: 'rgb(255, 255, 255)', border: 'rgba(255, 255, 255, 0.2)' });

      await recordBadgeTexts(old.session);
      await clickBadge(old.session, old.display);

      const failed = await waitFor(
        async () => {
          const badge = await old.session.execute(badgeState());
          return badge?.text === 'UPDATE FAILED' ? badge : null;
        },
        { timeout: 2 * MINUTE, interval: 100, what: 'UPDATE FAILED' },
      );
      screenshot(old.display, mainWindow(old.display), 'tampered-failed');
      assert.deepEqual(failed, { text: 'UPDATE FAILED', tag: 'SPAN', title: 'The signature verification failed', live: null });
      const shown = await old.session.execute('return window.__badgeTexts;');
      const seen = percentages(shown);
      assert.equal(seen[0], 0, `shown: ${shown.join(' | ')}`);
      assert.ok(new Set(seen).size >= 3, `a rising percentage, shown: ${shown.join(' | ')}`);
      assert.deepEqual([...seen].sort((a, b) => a - b), seen, 'never falling');
      assert.equal(shown.at(-1), 'UPDATE FAILED');

      // Resting the pointer on it shows the text as a tooltip beneath it.
      const below = await tooltipArea(old.session, old.display);
      run('xdotool', ['mousemove', '--sync', '5', '5'], old.display.env);
      await sleep(1000);
      const lightBefore = lightPixels(cropScreen(old.display, below), 180);
      await pointAtBadge(old.session, old.display);
      run('xdotool', ['mousemove_relative', '--sync', '--', '2', '0'], old.display.env);
      await waitFor(() => lightPixels(cropScreen(old.display, below), 180) > lightBefore + 100, {
        timeout: MINUTE,
        interval: 200,
        what: 'the tooltip',
      });
      screenshot(old.display, 'root', 'tampered-tooltip');

      // The program keeps running and answering; nothing was installed or written.
      await sleep(2000);
      assert.equal(old.session.exitStatus(), null);
      assert.equal(await old.session.execute('return document.querySelector(".update-badge").textContent;'), 'UPDATE FAILED');
      assert.deepEqual(readdirSync(old.install), ['velmoran']);
      assert.equal(sha256(old.executable), sha256(oldProgram));
      assert.deepEqual(readdirSync(old.tmp), []);
      assert.ok(server.requests.some((request) => request.path === `/files/${published.name}`));
    } finally {
      await old.session.stop();
      await old.stopDisplay();
    }
  }));

  test('one click installs the update: the old program ends with 0 and the new one runs from the install folder', kept(async () => {
    server.state.files = { [published.name]: published.bytes };
    const old = await startOldProgram('genuine');
    let newPid = null;
    try {
      const offer = await waitForOffer(old.session);
      assert.deepEqual(offer, { text: 'UPDATE TO V0.2.0', tag: 'BUTTON', title: null, live: null });
      const [oldPid] = processesRunning(old.executable);
      assert.ok(oldPid, 'the old program runs from the install folder');
      const oldWindow = mainWindow(old.display);
      const { text: oldVersion, box } = await versionLabel(old.session);
      const oldMask = await settledMask(old.display, oldWindow, box);
      assert.equal(oldVersion, 'V0.1.0');
      screenshot(old.display, oldWindow, 'genuine-1-offer');
      await recordBadgeTexts(old.session);
      const checksBefore = server.requests.length;
      await clickBadge(old.session, old.display);

      // While it downloads: the percentage, announced politely, rising.
      let shown = [];
      let downloading = null;
      await waitFor(
        async () => {
          try {
            shown = await old.session.execute('return window.__badgeTexts;');
            if (!downloading) {
              const badge = await old.session.execute(badgeState());
              if (badge?.text.startsWith('DOWNLOADING')) {
                downloading = badge;
                screenshot(old.display, oldWindow, 'genuine-2-downloading');
              }
            }
          } catch {
            return true; // the program has gone
          }
          return old.session.exitStatus() !== null;
        },
        { timeout: 3 * MINUTE, interval: 100, what: 'the old program to end' },
      );
      const seen = percentages(shown);
      assert.equal(seen[0], 0, `shown: ${shown.join(' | ')}`);
      assert.ok(new Set(seen).size >= 3, `a rising percentage, shown: ${shown.join(' | ')}`);
      assert.deepEqual([...seen].sort((a, b) => a - b), seen, 'never falling');
      assert.equal(downloading?.live, 'polite');

      // The old program ends with status 0 ...
      await waitFor(() => old.session.exitStatus() !== null, { timeout: MINUTE, what: 'the exit status' });
      assert.equal(old.session.exitStatus(), 0);
      await waitFor(() => !isAlive(oldPid), { timeout: MINUTE, what: 'the old process to go' });

      // ... the install folder holds the new build, and nothing else; the verified
      // download went through the program's temporary folder ...
      assert.deepEqual(readdirSync(old.install), ['velmoran']);
      assert.equal(sha256(old.executable), published.hash);
      const [updaterFolder, ...others] = readdirSync(old.tmp);
      assert.match(updaterFolder ?? '', /^Velmoran-0\.2\.0-updater-/);
      assert.deepEqual(others, []);

      // ... which is running, from there, in its own window.
      newPid = await waitFor(() => processesRunning(old.executable).find((pid) => pid !== oldPid && isAlive(pid)), {
        timeout: MINUTE,
        what: 'the new program',
      });
      const newWindow = await waitFor(() => windowOf(old.display, newPid), { timeout: MINUTE, what: 'its window' });
      // Its chat screen has made its own first check, as version 0.2.0.
      await waitFor(
        () => server.requests.slice(checksBefore).some((r) => r.path === '/latest.json' && r.userAgent.endsWith('/0.2.0')),
        { timeout: 2 * MINUTE, what: 'the new version\'s update check' },
      );

      // Its header reads V0.2.0: the same pixels as the same sources at 0.2.0 draw.
      // (Without a badge beside it, the label sits a few pixels higher than before.)
      const reference = await referenceHeader();
      assert.equal(reference.text, 'V0.2.0');
      const newMask = await settledMask(old.display, newWindow, reference.box);
      screenshot(old.display, newWindow, 'genuine-3-new-version');
      const tolerance = Math.max(4, Math.ceil(0.05 * (reference.mask.match(/#/g) ?? []).length));
      assert.ok(
        maskDistance(newMask, reference.mask) <= tolerance,
        `the new program's header:\n${newMask}\nV0.2.0 drawn:\n${reference.mask}`,
      );
      assert.ok(maskDistance(newMask, oldMask) > tolerance, 'the header changed from V0.1.0');
    } finally {
      await old.session.stop();
      if (newPid && isAlive(newPid)) process.kill(newPid, 'SIGTERM');
      await old.stopDisplay();
    }
  }));
});

// The header of the automation executable at 0.2.0, read exactly and captured.
async function referenceHeader() {
  const display = await startDisplay();
  const session = await startSession(display, { binary: referenceProgram });
  try {
    await waitForPage(session);
    await waitFor(() => session.execute('return Boolean(document.querySelector(".chat-version"));'), {
      timeout: 2 * MINUTE,
      what: 'the reference chat screen',
    });
    const { text, box } = await versionLabel(session);
    return { text, box, mask: await settledMask(display, mainWindow(display), box) };
  } finally {
    await session.stop();
    await display.stop();
  }
}

describe('the release tool refuses what would break every user\'s update', { timeout: 10 * MINUTE }, () => {
  const release = (args) =>
    spawnSync('bash', [join(root, 'scripts/release.sh'), ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

  test('a secret key that does not match the built-in public key: nothing is left to publish', () => {
    const other = tempDir('velmoran-other-key-');
    const out = join(other, 'publish');
    try {
      const key = makeSigningKey(other);
      const result = release([
        '--version', '0.2.0', '--secret-key', key.secretKey, '--url-base', `${server.origin}/files/`,
        '--out', out, '--build-dir', e2eBuild, '--',
        `-DVELMORAN_UPDATE_ENDPOINT=${server.origin}/latest.json`,
        `-DVELMORAN_UPDATE_PUBKEY=${keys.pubkeyBase64}`,
        `-DVELMORAN_TEST_CA_FILE=${certs.caFile}`,
      ]);
      assert.equal(result.status, 1, result.stderr);
      assert.match(result.stderr, /release: the secret key does not match the public key built into the program; nothing to publish/);
      assert.deepEqual(readdirSync(out), []);
    } finally {
      rmSync(other, { recursive: true, force: true });
    }
  });

  // Each is checked before any build; the key given is a readable test key outside the repository.
  const base = () => ['--secret-key', keys.secretKey, '--url-base', 'https://example.test/'];
  for (const [what, args, message] of [
    ['a key inside the repository', () => ['--version', '0.2.0', ...base(), '--secret-key', join(root, 'keys/velmoran-update.pub')],
      /the secret key must be kept outside the repository/],
    ['a download URL without TLS', () => ['--version', '0.2.0', ...base(), '--url-base', 'http://example.test/'],
      /the download URL base must use https/],
    ['a version that is not semantic', () => ['--version', 'v0.2', ...base()],
      /the version `v0.2` is not a semantic version/],
    ['a date the program cannot read', () => ['--version', '0.2.0', ...base(), '--pub-date', '2025-02-03 10:00'],
      /the publication date `2025-02-03 10:00` is not an RFC 3339 date/],
  ]) {
    test(`${what} is refused before anything is built`, () => {
      const result = release(args());
      assert.equal(result.status, 1, result.stderr);
      assert.match(result.stderr, message);
      assert.doesNotMatch(result.stdout, /building/);
    });
  }
});
