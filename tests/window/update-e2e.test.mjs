// Self-update as a person meets it, in the real window under Xvfb: the header offers
// the new version, one click downloads it with a rising percentage, the download is
// verified and swapped in, the old program ends with status 0 and the new one runs
// from the same install folder. A tampered download is refused in the header and
// changes nothing. As root, the same for a copy installed from the Debian package:
// the update is a signed .deb handed to the package's own installer; and as an
// ordinary user, through pkexec, while a process of the same user tries to swap
// the package for an impostor.
//
// The test makes its own signing key (minisign), CA and server certificate (openssl)
// and serves the update from a local HTTPS server. It builds, in its own CMake
// folder (first run: a full build, later runs: two files and the links):
//   - the old program, version 0.1.0, as the automation executable, so that
//     WebDriver can read the page exactly;
//   - the new program, version 0.2.0, with scripts/release.sh, which signs it and
//     writes the manifest the server offers;
//   - the automation executable at 0.2.0, drawn once to know what the new program's
//     header looks like;
//   - as root: the 0.2.0 Debian package, published by scripts/release.sh --kind deb
//     beside the executable, and the 0.1.0 package the test installs.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync, chownSync, copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  buildDir, capture, invoke, launch, lightPixels, root, run, startDisplay, startSession, tempDir, waitFor, waitForPage,
  windowGeometry, windowsNamed,
} from './harness.mjs';
import { makeCertificates, makeSigningKey, startUpdateServer } from '../fixtures/update-e2e/update-server.mjs';

const e2eBuild = process.env.VELMORAN_E2E_BUILD_DIR ?? join(buildDir, 'e2e');
const MINUTE = 60_000;

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

// The package tests install a system package: only as root, on a system with the
// package tools, and never over a copy of Velmoran installed by someone else.
const installedVersion = () => run('dpkg-query', ['-W', '-f=${Status} ${Version}', 'velmoran'])?.match(/ installed (\S+)$/)?.[1] ?? null;
const debSkip = process.getuid?.() !== 0 ? 'the package tests install a system package: run them as root'
  : !existsSync('/usr/bin/apt-get') || !existsSync('/usr/bin/dpkg-shlibdeps') ? 'no apt-get or dpkg-dev here'
  : installedVersion() ? `a velmoran package (${installedVersion()}) is installed on this machine; the tests leave it alone`
  : false;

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
  return windowsNamed(display, 'Velmoran', pid)[0] ?? null;
}

let work, keys, certs, server, published;
let oldProgram, referenceProgram, oldPackage;

before(async () => {
  work = tempDir('velmoran-update-e2e-');
  keys = makeSigningKey(work);
  certs = makeCertificates(work);
  server = await startUpdateServer({ ...certs, chunks: 40, downloadMs: 4000 });
  const builtIn = [
    `-DVELMORAN_UPDATE_ENDPOINT=${server.origin}/latest.json`,
    `-DVELMORAN_UPDATE_PUBKEY=${keys.pubkeyBase64}`,
    `-DVELMORAN_TEST_CA_FILE=${certs.caFile}`,
  ];
  const settings = [...builtIn, '-DVELMORAN_INSTALLER_KIND='];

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

  if (!debSkip) {
    // The new version as a Debian package, its entry added to the same manifest ...
    const debRelease = spawnSync('bash', [join(root, 'scripts/release.sh'), '--kind', 'deb',
      '--version', '0.2.0', '--secret-key', keys.secretKey, '--url-base', `${server.origin}/files/`,
      '--out', publish, '--build-dir', e2eBuild, '--', ...builtIn,
    ], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    assert.equal(debRelease.status, 0, `release.sh --kind deb failed:\n${debRelease.stdout}\n${debRelease.stderr}`);
    const debName = 'velmoran_0.2.0_amd64.deb';
    published.manifest = readFileSync(join(publish, 'latest.json'), 'utf8');
    published.deb = { name: debName, bytes: readFileSync(join(publish, debName)) };
    assert.deepEqual(Object.keys(JSON.parse(published.manifest).platforms), ['linux-x86_64', 'linux-x86_64-deb']);
    server.state.manifest = published.manifest;
    // ... and the old one, which the tests install.
    cmake(['-S', root, '-B', e2eBuild, '-DVELMORAN_VERSION=0.1.0', ...builtIn, '-DVELMORAN_INSTALLER_KIND=deb']);
    cmake(['--build', e2eBuild, '--target', 'velmoran', 'velmoran-install-update', '-j', '2']);
    const cpack = spawnSync('cpack', ['-G', 'DEB', '-B', join(work, 'old-package')], {
      cwd: e2eBuild, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
    });
    assert.equal(cpack.status, 0, `cpack failed:\n${cpack.stdout}\n${cpack.stderr}`);
    oldPackage = join(work, 'old-package', 'velmoran_0.1.0_amd64.deb');
  }

  // What the new program's header looks like, drawn by the same sources at 0.2.0.
  cmake(['-S', root, '-B', e2eBuild, '-DVELMORAN_BUILD_TESTS=ON', '-DVELMORAN_VERSION=0.2.0', ...settings]);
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

const mainWindow = (display) => windowsNamed(display)[0];

// A small program built from `source` and published as `version` the way the
// publisher does it: signed with the release key, the version in the trusted
// comment, offered by a manifest of its own.
function publishBuild(slug, source, version) {
  const dir = join(work, `build-${slug}`);
  mkdirSync(dir, { recursive: true });
  const name = `velmoran-${version}-linux-x86_64`;
  const file = join(dir, name);
  writeFileSync(join(dir, 'main.c'), source);
  execFileSync('cc', ['-O2', '-o', file, join(dir, 'main.c')]);
  execFileSync('minisign', ['-S', '-s', keys.secretKey, '-m', file, '-x', `${file}.minisig`,
    '-t', `timestamp:${Math.floor(Date.now() / 1000)}\tversion:${version}`], { stdio: 'ignore' });
  const manifest = {
    version,
    notes: null,
    pub_date: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
    platforms: {
      'linux-x86_64': { url: `${server.origin}/files/${name}`, signature: readFileSync(`${file}.minisig`).toString('base64') },
    },
  };
  return { name, bytes: readFileSync(file), manifest: JSON.stringify(manifest) };
}


// An install folder holding the old program, a fresh temporary folder, a display,
// and the old program started from the install folder under WebDriver.
async function startOldProgram(label, extraEnv = {}) {
  const install = join(work, `install-${label}`);
  const tmp = join(work, `tmp-${label}`);
  mkdirSync(install);
  mkdirSync(tmp);
  const executable = join(install, 'velmoran');
  copyFileSync(oldProgram, executable);
  chmodSync(executable, 0o755);
  const display = await startDisplay();
  const env = { ...display.env, TMPDIR: tmp, ...extraEnv };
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
    // The connection drops midway once: the download goes on from what it holds.
    server.state.cutOnce = true;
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
      const downloads = server.requests.slice(checksBefore).filter((r) => r.path === `/files/${published.name}`);
      assert.equal(downloads.length, 2, 'cut once, then asked again');
      assert.equal(downloads[0].range, null);
      const resumedFrom = Number(/^bytes=(\d+)-$/.exec(downloads[1].range ?? '')?.[1]);
      assert.ok(resumedFrom > 0 && resumedFrom <= published.bytes.length * 0.4, `the rest asked for: ${downloads[1].range}`);
      assert.equal(downloading?.live, 'polite');

      // The old program ends with status 0 ...
      await waitFor(() => old.session.exitStatus() !== null, { timeout: MINUTE, what: 'the exit status' });
      assert.equal(old.session.exitStatus(), 0);
      await waitFor(() => !isAlive(oldPid), { timeout: MINUTE, what: 'the old process to go' });

      // ... the install folder holds the new build; no copy of the download is left in
      // the temporary folder ...
      assert.equal(sha256(old.executable), published.hash);
      assert.deepEqual(readdirSync(old.tmp), []);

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
      // Its chat screen showed, so the previous version kept beside it goes, and the
      // install folder holds the new build and nothing else.
      await waitFor(() => readdirSync(old.install).join() === 'velmoran', {
        timeout: MINUTE,
        what: `the kept previous version to go (${readdirSync(old.install).join(', ')})`,
      });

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

  // Signed, published 0.2.0 builds that do not start: one ends with status 1 at once,
  // one runs on and never opens a window. The old program's watcher stops it, puts
  // 0.1.0 back and starts it with the same arguments; its badge tells what happened,
  // and 0.2.0 is not offered again while a newer version is.
  const broken = [
    { label: 'ends at once', source: 'int main(void) { return 1; }\n' },
    { label: 'never opens its window', source: '#include <unistd.h>\nint main(void) { for (;;) pause(); }\n' },
  ];
  for (const { label, source } of broken) {
    test(`a signed 0.2.0 that ${label} is rolled back: 0.1.0 runs again with the same arguments and says so`, kept(async () => {
      const slug = label.replaceAll(' ', '-');
      const build = publishBuild(slug, source, '0.2.0');
      server.state.manifest = build.manifest;
      server.state.files = { [build.name]: build.bytes };
      const badgeFile = join(work, `badge-${slug}.json`);
      const old = await startOldProgram(slug, { VELMORAN_TEST_BADGE_FILE: badgeFile });
      let restoredPid = null;
      try {
        await waitForOffer(old.session);
        const [oldPid] = processesRunning(old.executable);
        assert.ok(oldPid, 'the old program runs from the install folder');
        const oldArgs = readFileSync(`/proc/${oldPid}/cmdline`, 'utf8');
        await clickBadge(old.session, old.display);
        await waitFor(() => old.session.exitStatus() !== null, { timeout: 3 * MINUTE, what: 'the old program to end' });
        assert.equal(old.session.exitStatus(), 0);
        await waitFor(() => !isAlive(oldPid), { timeout: MINUTE, what: 'the old process to go' });

        // 0.1.0 is back in the install folder, alone, ...
        await waitFor(() => sha256(old.executable) === sha256(oldProgram), {
          timeout: 2 * MINUTE,
          what: '0.1.0 back in the install folder',
        });
        assert.deepEqual(readdirSync(old.install), ['velmoran']);
        // ... runs from there with the arguments the old program had, in its own window ...
        restoredPid = await waitFor(() => processesRunning(old.executable).find((pid) => pid !== oldPid && isAlive(pid)), {
          timeout: MINUTE,
          what: 'the restored program',
        });
        assert.equal(readFileSync(`/proc/${restoredPid}/cmdline`, 'utf8'), oldArgs);
        await waitFor(() => windowOf(old.display, restoredPid), { timeout: MINUTE, what: 'its window' });
        // ... and neither the broken build nor its watcher runs on (both ran from
        // files the swaps have since replaced).
        await waitFor(() => processesRunning(`${old.executable} (deleted)`).filter(isAlive).length === 0, {
          timeout: MINUTE,
          what: 'the broken build and the watcher to end',
        });

        // Its badge says what happened.
        const badge = await waitFor(
          () => {
            try {
              const shown = JSON.parse(readFileSync(badgeFile, 'utf8'));
              return shown?.title?.includes('did not start') ? shown : null;
            } catch {
              return null;
            }
          },
          { timeout: 2 * MINUTE, what: 'the restored program\'s badge' },
        );
        assert.deepEqual(badge, { text: 'UPDATE FAILED', title: 'Velmoran 0.2.0 did not start; 0.1.0 was restored' });
        screenshot(old.display, windowOf(old.display, restoredPid), `rollback-${slug}`);

        // Started again, it is not offered 0.2.0; a newer version it is offered.
        process.kill(restoredPid, 'SIGTERM');
        await waitFor(() => !isAlive(restoredPid), { timeout: MINUTE, what: 'the restored program to end' });
        await old.session.stop();
        old.session = await startSession(old.display, { binary: old.executable });
        await waitForPage(old.session);
        assert.deepEqual(await invoke(old.session, 'update_check', {}, 60000), { ok: true, value: null });
        server.state.manifest = publishBuild(`${slug}-newer`, source, '0.3.0').manifest;
        const newer = await invoke(old.session, 'update_check', {}, 60000);
        assert.equal(newer.ok && newer.value.version, '0.3.0', JSON.stringify(newer));
      } finally {
        // The tests after these find the server offering the genuine 0.2.0 again.
        server.state.manifest = published.manifest;
        server.state.files = { [published.name]: published.bytes };
        await old.session.stop();
        if (restoredPid && isAlive(restoredPid)) process.kill(restoredPid, 'SIGTERM');
        await old.stopDisplay();
      }
    }));
  }
});

// The header of the automation executable at 0.2.0, read exactly and captured (once).
let referenceHeaderLook = null;
async function referenceHeader() {
  referenceHeaderLook ??= drawReferenceHeader();
  return referenceHeaderLook;
}
async function drawReferenceHeader() {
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

describe('a check that finds the server down', { timeout: 10 * MINUTE }, () => {
  test('the server down when the program starts and up 20 s later is asked again soon after, and its offer shows', kept(async () => {
    server.state.manifest = published.manifest;
    server.state.files = { [published.name]: published.bytes };
    await server.down();
    let old = null;
    try {
      old = await startOldProgram('down-then-up');
      await waitFor(() => server.dropped() > 0, { timeout: 2 * MINUTE, what: 'the first check, while the server is down' });
      const failedAt = Date.now();
      await sleep(Math.max(0, failedAt + 20000 - Date.now()));
      const upAt = Date.now();
      await server.up();
      // The next regular check is six hours away: only a try after the failure brings
      // the offer within the wait.
      await waitForOffer(old.session);
      const check = server.requests.find((request) => request.path === '/latest.json' && request.at >= upAt);
      assert.ok(check, 'the manifest was asked for once the server was up');
      console.log(`update-e2e: asked again ${check.at - failedAt} ms after the failed check, ${check.at - upAt} ms after the server came up`);
    } finally {
      await server.up();
      await old?.session.stop();
      await old?.stopDisplay();
    }
  }));
});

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

// ---- a copy installed from the Debian package -----------------------------------
// The installed program is the shipped one, without automation: the test sees it
// as a person does, through its window's pixels, and finds the badge where the
// automation build at 0.1.0 draws it.

const apt = (args) => spawnSync('apt-get', ['-o', 'DPkg::Lock::Timeout=300', ...args], {
  encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
});

// Installs the 0.1.0 package; returns the files it put on the system.
function installOldPackage() {
  const installed = apt(['install', '-y', '--no-install-recommends', oldPackage]);
  assert.equal(installed.status, 0, `apt-get install failed:\n${installed.stdout}\n${installed.stderr}`);
  assert.equal(installedVersion(), '0.1.0');
  return run('dpkg', ['-L', 'velmoran']).trim().split('\n').filter((path) => !lstatSync(path).isDirectory());
}

// Removes the package whatever state it is in, and checks that none of its files
// stay behind.
function removePackage(files) {
  if (!installedVersion() && !run('dpkg-query', ['-W', 'velmoran'])) return;
  const removed = apt(['purge', '-y', 'velmoran']);
  assert.equal(removed.status, 0, `apt-get purge failed:\n${removed.stdout}\n${removed.stderr}`);
  assert.equal(installedVersion(), null);
  assert.deepEqual(files.filter((path) => existsSync(path)), [], 'files left behind by the removal');
  assert.equal(existsSync('/usr/share/doc/velmoran'), false);
}

// The badge as the 0.1.0 window draws it: where it is, and its text's pixels when
// it offers the update and after an install failed (here a missing download), with
// the pointer elsewhere.
let badgeLook = null;
async function badgeReference() {
  if (badgeLook) return badgeLook;
  const display = await startDisplay();
  const session = await startSession(display, { binary: oldProgram });
  const files = server.state.files;
  try {
    await waitForPage(session);
    await waitForOffer(session);
    const rect = await session.execute(`
      const r = document.querySelector('.update-badge').getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`);
    const box = {
      left: Math.floor(rect.left) - 2, top: Math.floor(rect.top) - 2,
      right: Math.ceil(rect.right) + 2, bottom: Math.ceil(rect.bottom) + 2,
    };
    const windowId = mainWindow(display);
    const offer = await settledMask(display, windowId, box);
    server.state.files = {};
    await clickBadge(session, display);
    run('xdotool', ['mousemove', '--sync', '5', '5'], display.env);
    await waitFor(async () => (await session.execute(badgeState()))?.text === 'UPDATE FAILED', {
      timeout: 2 * MINUTE, what: 'UPDATE FAILED in the reference',
    });
    const failedMask = await settledMask(display, windowId, box);
    badgeLook = { box, offer, failed: failedMask };
    return badgeLook;
  } finally {
    server.state.files = files;
    await session.stop();
    await display.stop();
  }
}

const looksLike = (mask, reference) =>
  maskDistance(mask, reference) <= Math.max(4, Math.ceil(0.05 * (reference.match(/#/g) ?? []).length));

// Starts the installed program on a new display with its own temporary folder, and
// waits for its header to offer the update.
async function startInstalledProgram(label) {
  const look = await badgeReference();
  const tmp = join(work, `tmp-${label}`);
  mkdirSync(tmp);
  const display = await startDisplay();
  const env = { ...display.env, TMPDIR: tmp };
  const program = launch('/usr/bin/velmoran', [], { env });
  const windowId = await waitFor(() => windowOf({ env }, program.child.pid), { timeout: 2 * MINUTE, what: 'its window' });
  await waitFor(() => looksLike(textMask(capture({ env }, windowId), look.box), look.offer), {
    timeout: 2 * MINUTE, interval: 250, what: 'the offer in the installed program\'s header',
  });
  return { tmp, display: { ...display, env }, program, windowId, look, stopDisplay: display.stop };
}

// Clicks the middle of the badge.
function clickInstalledBadge({ display, windowId, look }) {
  const origin = windowGeometry(display, windowId);
  const x = Math.round(origin.x + (look.box.left + look.box.right) / 2);
  const y = Math.round(origin.y + (look.box.top + look.box.bottom) / 2);
  run('xdotool', ['mousemove', '--sync', String(x), String(y)], display.env);
  run('xdotool', ['click', '1'], display.env);
  const clicked = Date.now();
  run('xdotool', ['mousemove', '--sync', '5', '5'], display.env);
  return clicked;
}

describe('a copy installed from the Debian package', { timeout: 20 * MINUTE, skip: debSkip }, () => {
  // 0.1.0 is installed once for both tests, and removed after them, whatever happened.
  let files = [];
  before(() => {
    files = installOldPackage();
  });
  after(() => removePackage(files));

  test('a tampered package is refused and nothing is installed', kept(async () => {
    const tampered = Buffer.from(published.deb.bytes);
    tampered[Math.floor(tampered.length / 2)] ^= 0x40;
    server.state.files = { [published.deb.name]: tampered };
    const installedHash = sha256('/usr/bin/velmoran');
    let started = null;
    try {
      started = await startInstalledProgram('deb-tampered');
      clickInstalledBadge(started);
      await waitFor(() => looksLike(textMask(capture(started.display, started.windowId), started.look.box), started.look.failed), {
        timeout: 2 * MINUTE, interval: 250, what: 'UPDATE FAILED in the header',
      });
      screenshot(started.display, started.windowId, 'deb-tampered-failed');
      assert.ok(server.requests.some((request) => request.path === `/files/${published.deb.name}`));
      // The program keeps running; the installed version is untouched; nothing is left.
      await sleep(1000);
      assert.equal(started.program.child.exitCode, null);
      assert.equal(installedVersion(), '0.1.0');
      assert.equal(sha256('/usr/bin/velmoran'), installedHash);
      assert.deepEqual(readdirSync(started.tmp), []);
    } finally {
      started?.program.child.kill();
      await started?.stopDisplay();
    }
  }));

  test('one click installs the new package: the old program ends with 0 and the new version runs from /usr/bin', kept(async () => {
    server.state.files = { [published.deb.name]: published.deb.bytes };
    // The click-to-window time below is the program's and the package tool's, not
    // the test server's deliberate slowness.
    server.state.downloadMs = 0;
    assert.equal(installedVersion(), '0.1.0');
    let started = null;
    let newPid = null;
    try {
      started = await startInstalledProgram('deb-genuine');
      const oldPid = started.program.child.pid;
      const clicked = clickInstalledBadge(started);

      const { code, signal } = await Promise.race([
        started.program.exited,
        sleep(5 * MINUTE, null, { ref: false }).then(() => ({ code: 'still running', signal: null })),
      ]);
      const ended = Date.now();
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, started.program.stderr());
      assert.equal(installedVersion(), '0.2.0');
      assert.deepEqual(readdirSync(started.tmp), [], 'the downloaded package is removed once installed');

      // The new version runs from the installed path, in its own window, as 0.2.0.
      newPid = await waitFor(() => processesRunning('/usr/bin/velmoran').find((pid) => pid !== oldPid && isAlive(pid)), {
        timeout: MINUTE, what: 'the new version',
      });
      const newWindow = await waitFor(() => windowOf(started.display, newPid), { timeout: MINUTE, interval: 20, what: 'its window' });
      const shown = Date.now();
      const reference = await referenceHeader();
      const newMask = await settledMask(started.display, newWindow, reference.box);
      screenshot(started.display, newWindow, 'deb-genuine-new-version');
      assert.ok(looksLike(newMask, reference.mask), `the new program's header:\n${newMask}\nV0.2.0 drawn:\n${reference.mask}`);
      console.log(`deb update: click to old program's end ${ended - clicked} ms, click to the new version's window ${shown - clicked} ms`);
    } finally {
      server.state.downloadMs = 4000;
      started?.program.child.kill();
      if (newPid && isAlive(newPid)) process.kill(newPid, 'SIGTERM');
      await started?.stopDisplay();
    }
  }));
});

// ---- an ordinary user updates the packaged copy through pkexec ------------------
// The installed program runs as the test user velmoran-upd, whom a polkit rule lets
// run the update's installer without a password (and nothing else). Root's
// installer reads the package from its standard input into a folder only root can
// reach, so nothing the user's other processes do can change what is installed:
// a process of the same user that keeps replacing every .deb it can find with an
// impostor (same name, same version, one more file) never gets its package in.

const testUser = 'velmoran-upd';
const impostorMarker = '/usr/share/doc/velmoran/impostor-marker';

const idOf = (what) => Number(run('id', [what, testUser])?.trim());

// A system bus and polkitd, started only when none answers; a polkit rule for the
// test user and the product's action only. `stop` undoes exactly what was done.
async function startPolkit() {
  const busAnswers = () => run('dbus-send', ['--system', '--dest=org.freedesktop.DBus', '--print-reply', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.ListNames']);
  let busPid = null;
  if (busAnswers() === null) {
    mkdirSync('/run/dbus', { recursive: true });
    // A bus that a killed run left behind leaves its pid file, which stops a new one.
    if (existsSync('/run/dbus/pid') && !isAlive(Number(readFileSync('/run/dbus/pid', 'utf8')))) rmSync('/run/dbus/pid');
    assert.notEqual(run('dbus-daemon', ['--system', '--fork', '--print-pid']), null, 'dbus-daemon --system');
    busPid = Number(readFileSync('/run/dbus/pid', 'utf8'));
    await waitFor(() => busAnswers() !== null, { timeout: MINUTE, what: 'the system bus' });
  }
  const rule = '/etc/polkit-1/rules.d/49-velmoran-update-test.rules';
  writeFileSync(rule, `polkit.addRule(function (action, subject) {
  if (action.id == "com.tavrel.velmoran.install-update" && subject.user == "${testUser}") return polkit.Result.YES;
});
`);
  let polkitd = null;
  if (!(busAnswers() ?? '').includes('org.freedesktop.PolicyKit1')) {
    polkitd = spawn('/usr/lib/polkit-1/polkitd', ['--no-debug'], { stdio: 'ignore' });
    await waitFor(() => (busAnswers() ?? '').includes('org.freedesktop.PolicyKit1'), { timeout: MINUTE, what: 'polkitd' });
  }
  return {
    async stop() {
      rmSync(rule, { force: true });
      if (polkitd) {
        polkitd.kill();
        await new Promise((resolve) => (polkitd.exitCode !== null ? resolve() : polkitd.on('exit', resolve)));
      }
      if (busPid) {
        try {
          process.kill(busPid, 'SIGTERM');
        } catch {
          // gone already
        }
        await waitFor(() => !isAlive(busPid), { timeout: MINUTE, what: 'the system bus to end' });
        rmSync('/run/dbus/pid', { force: true });
      }
    },
  };
}

// A program of the test user's: its own home, temporary folder and display access.
function asTestUser(display, label) {
  const home = `/home/${testUser}`;
  const tmp = join(home, `tmp-${label}`);
  mkdirSync(tmp);
  chownSync(tmp, idOf('-u'), idOf('-g'));
  const env = {
    ...display.env, HOME: home, USER: testUser, LOGNAME: testUser, TMPDIR: tmp,
    XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config'),
  };
  return { tmp, env, uid: idOf('-u'), gid: idOf('-g') };
}

// The update as the test user: clicks the offer, and waits for the program to end.
// `swapping`: a process of the same user keeps replacing every .deb it finds in the
// user's temporary folder (and /tmp) with the impostor. `newVersionStarts` false:
// the new version is not waited for (it ends at once).
async function updateAsTestUser(label, { swapping, newVersionStarts = true }) {
  const look = await badgeReference();
  const display = await startDisplay();
  const user = asTestUser(display, label);
  const env = { ...display.env, ...user.env };
  let program = null;
  let swapper = null;
  let swapped = '';
  let newPid = null;
  try {
    if (swapping) {
      const impostor = join(`/home/${testUser}`, 'impostor.deb');
      copyFileSync(published.impostor, impostor);
      chownSync(impostor, user.uid, user.gid);
      swapper = spawn('/bin/sh', ['-c', `
        while :; do
          for f in $(find "$TMPDIR" /tmp -name '*.deb' -user "$(id -u)" 2>/dev/null); do
            cp "$0" "$f.swap" 2>/dev/null && mv -f "$f.swap" "$f" 2>/dev/null && echo "swapped $f"
          done
        done`, impostor], { env, uid: user.uid, gid: user.gid, stdio: ['ignore', 'pipe', 'ignore'] });
      swapper.stdout.on('data', (chunk) => (swapped = (swapped + chunk).slice(-2000)));
    }
    const child = spawn('/usr/bin/velmoran', [], { env, uid: user.uid, gid: user.gid, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    program = { child, exited };
    const windowId = await waitFor(() => windowOf({ env }, child.pid), { timeout: 2 * MINUTE, what: 'its window' });
    await waitFor(() => looksLike(textMask(capture({ env }, windowId), look.box), look.offer), {
      timeout: 2 * MINUTE, interval: 250, what: 'the offer in the user\'s program',
    });
    clickInstalledBadge({ display: { env }, windowId, look });
    const ending = await Promise.race([
      exited,
      sleep(5 * MINUTE, null, { ref: false }).then(() => ({ code: 'still running', signal: null })),
    ]);
    if (ending.code === 0 && newVersionStarts) {
      // The new version runs as the user, not as root.
      newPid = await waitFor(() => processesRunning('/usr/bin/velmoran').find((pid) => pid !== child.pid && isAlive(pid)), {
        timeout: MINUTE, what: 'the new version',
      });
      const uid = /^Uid:\s+(\d+)\s+(\d+)/m.exec(readFileSync(`/proc/${newPid}/status`, 'utf8'));
      assert.deepEqual([Number(uid[1]), Number(uid[2])], [user.uid, user.uid], 'the new version runs as the user');
      await waitFor(() => windowOf({ env }, newPid), { timeout: MINUTE, what: 'its window' });
    }
    return { ending, stderr, leftInTmp: readdirSync(user.tmp), swapped };
  } finally {
    swapper?.kill();
    program?.child.kill();
    if (newPid && isAlive(newPid)) process.kill(newPid, 'SIGTERM');
    await display.stop();
  }
}

// The test user's program, started on a display of its own, and its window.
async function startAsTestUser(label) {
  const display = await startDisplay();
  const user = asTestUser(display, label);
  const env = { ...display.env, ...user.env };
  const child = spawn('/usr/bin/velmoran', [], { env, uid: user.uid, gid: user.gid, stdio: 'ignore' });
  try {
    const windowId = await waitFor(() => windowOf({ env }, child.pid), { timeout: 2 * MINUTE, what: 'its window' });
    return { child, windowId, display: { ...display, env }, stopDisplay: display.stop };
  } catch (error) {
    child.kill();
    await display.stop();
    throw error;
  }
}

// The genuine 0.2.0 package with a program that ends with status 1 at once, signed
// with the release key for 0.2.0, and a manifest that offers it.
function brokenPackage() {
  const tree = join(work, 'broken-tree');
  rmSync(tree, { recursive: true, force: true });
  execFileSync('dpkg-deb', ['-R', join(work, 'publish', published.deb.name), tree]);
  writeFileSync(join(work, 'broken.c'), 'int main(void) { return 1; }\n');
  execFileSync('cc', ['-O2', '-o', join(tree, 'usr/bin/velmoran'), join(work, 'broken.c')]);
  const dir = join(work, 'broken');
  mkdirSync(dir, { recursive: true });
  const file = join(dir, published.deb.name);
  execFileSync('dpkg-deb', ['--root-owner-group', '-Zxz', '--build', tree, file], { stdio: 'ignore' });
  execFileSync('minisign', ['-S', '-s', keys.secretKey, '-m', file, '-x', `${file}.minisig`,
    '-t', `timestamp:${Math.floor(Date.now() / 1000)}\tversion:0.2.0`], { stdio: 'ignore' });
  const manifest = JSON.parse(published.manifest);
  manifest.platforms['linux-x86_64-deb'] = {
    url: `${server.origin}/files/${published.deb.name}`,
    signature: readFileSync(`${file}.minisig`).toString('base64'),
  };
  return { bytes: readFileSync(file), manifest: JSON.stringify(manifest) };
}

// The notes the start watch leaves in the test user's profile, as JSON (or null).
const profileNote = (name) => {
  try {
    return JSON.parse(readFileSync(join(`/home/${testUser}`, 'data', 'com.tavrel.velmoran', name), 'utf8'));
  } catch {
    return null;
  }
};

// The package's installer: root's, in a folder only root can write, and the polkit
// action that pkexec finds for it, with its message and the product's icon.
function checkInstaller() {
  const helper = '/usr/libexec/velmoran/velmoran-install-update';
  for (const [path, mode] of [[helper, 0o755], ['/usr/libexec/velmoran', 0o755]]) {
    const st = lstatSync(path);
    assert.deepEqual({ uid: st.uid, gid: st.gid, mode: st.mode & 0o7777 }, { uid: 0, gid: 0, mode }, path);
  }
  const action = run('pkaction', ['--action-id', 'com.tavrel.velmoran.install-update', '--verbose']) ?? '';
  assert.match(action, /message:\s+Authentication is required to install the Velmoran update/);
  assert.match(action, /icon:\s+velmoran/);
  assert.match(action, new RegExp(`org\\.freedesktop\\.policykit\\.exec\\.path -> ${helper}`));
}

// What root's installer stages goes from /tmp once it has ended.
const stagedLeft = () => readdirSync('/tmp').filter((name) => name.startsWith('velmoran-install-update-'));

describe('an ordinary user updates the packaged copy through pkexec', { timeout: 20 * MINUTE, skip: debSkip }, () => {
  let files = [];
  let polkit = null;
  before(async () => {
    // The impostor: the genuine 0.2.0 package with one more file.
    const tree = join(work, 'impostor-tree');
    execFileSync('dpkg-deb', ['-R', join(work, 'publish', published.deb.name), tree]);
    writeFileSync(join(tree, impostorMarker), 'installed by someone else\n');
    published.impostor = join(work, 'impostor.deb');
    execFileSync('dpkg-deb', ['--root-owner-group', '-Zxz', '--build', tree, published.impostor], { stdio: 'ignore' });
    // A run that was killed may have left its user behind.
    spawnSync('userdel', ['-r', testUser], { stdio: 'ignore' });
    execFileSync('useradd', ['--create-home', '--shell', '/usr/sbin/nologin', testUser]);
    // The user's program trusts the test CA too: the folder can be passed through
    // (not listed), and the CA certificate read. The signing key stays private.
    chmodSync(work, 0o711);
    chmodSync(certs.caFile, 0o644);
    polkit = await startPolkit();
  });
  after(async () => {
    chmodSync(work, 0o700);
    await polkit?.stop();
    run('userdel', ['--remove', testUser]);
    removePackage(files);
  });

  for (const swapping of [true, false]) {
    test(swapping ? 'a same-user process swapping the package never gets its impostor installed'
      : 'one click installs 0.2.0 through pkexec and the new version runs as the user', kept(async () => {
      removePackage(files);
      files = installOldPackage();
      checkInstaller();
      server.state.files = { [published.deb.name]: published.deb.bytes };
      server.state.downloadMs = swapping ? 4000 : 0;
      try {
        const { ending, stderr, leftInTmp, swapped } = await updateAsTestUser(swapping ? 'swapping' : 'genuine', { swapping });
        assert.equal(existsSync(impostorMarker), false, `the impostor was installed (${swapped})`);
        assert.deepEqual(ending, { code: 0, signal: null }, stderr);
        assert.equal(installedVersion(), '0.2.0');
        assert.deepEqual(leftInTmp, [], 'nothing is left in the user\'s temporary folder');
        assert.deepEqual(stagedLeft(), [], 'root\'s copy is gone');
      } finally {
        server.state.downloadMs = 4000;
      }
    }));
  }

  // A package is not rolled back: a 0.2.0 that does not start stays installed, and
  // is reported the same way as a self-owned copy's once a version that starts
  // runs again (here 0.1.0, put back by hand), which does not offer 0.2.0 again.
  test('a signed 0.2.0 package whose program ends with status 1 is reported as not started and not offered again', kept(async () => {
    removePackage(files);
    files = installOldPackage();
    const broken = brokenPackage();
    server.state.manifest = broken.manifest;
    server.state.files = { [published.deb.name]: broken.bytes };
    server.state.downloadMs = 0;
    let again = null;
    try {
      const { ending, stderr } = await updateAsTestUser('broken', { swapping: false, newVersionStarts: false });
      assert.deepEqual(ending, { code: 0, signal: null }, stderr);
      assert.equal(installedVersion(), '0.2.0');
      // The watch saw it end with status 1 and left its notes for the next start.
      const failure = await waitFor(() => profileNote('update-start-failure.json'), {
        timeout: 2 * MINUTE, what: 'the start watch\'s note',
      });
      assert.deepEqual(failure, { version: '0.2.0', restored: null, message: 'Velmoran 0.2.0 did not start' });
      assert.deepEqual(profileNote('update-refused.json'), ['0.2.0']);
      await waitFor(() => processesRunning('/usr/bin/velmoran').filter(isAlive).length === 0, {
        timeout: MINUTE, what: 'no program left running',
      });

      // 0.1.0 again: its header says UPDATE FAILED, and its own check does not bring
      // the offer back.
      removePackage(files);
      files = installOldPackage();
      const look = await badgeReference();
      const checksBefore = server.requests.length;
      again = await startAsTestUser('broken-again');
      await waitFor(() => looksLike(textMask(capture(again.display, again.windowId), look.box), look.failed), {
        timeout: 2 * MINUTE, interval: 250, what: 'UPDATE FAILED in the header of 0.1.0',
      });
      screenshot(again.display, again.windowId, 'deb-broken-reported');
      assert.equal(profileNote('update-start-failure.json'), null, 'the note is told once');
      await waitFor(
        () => server.requests.slice(checksBefore).some((r) => r.path === '/latest.json' && r.userAgent.endsWith('/0.1.0')),
        { timeout: 2 * MINUTE, what: 'the check of 0.1.0' },
      );
      const settled = await settledMask(again.display, again.windowId, look.box);
      assert.ok(looksLike(settled, look.failed), `after its check the header reads:\n${settled}`);
    } finally {
      server.state.manifest = published.manifest;
      server.state.files = { [published.deb.name]: published.deb.bytes };
      server.state.downloadMs = 4000;
      again?.child.kill();
      await again?.stopDisplay();
    }
  }));
});
