// Round trip of invokeHost("app_info") through the command bridge against a bare
// script-message round trip through the same web view, measured in the same run
// and the same page: sequential calls in alternating batches; the median of the
// batches' mean round trip is reported, with the ratio bridge / bare (goal: <= 1.2),
// and the best batch of each. performance.now() in the web view counts whole
// milliseconds, hence batches rather than single calls.
// The bridge's trip includes everything the page's calls pay: the page's JSON, the
// hop into the host's script world, the key and permission checks, the dispatch and
// the answer's way back. The peer is a handler in the page's own world that
// returns its message at once (only the test executable has it).
// Usage: node bench/bridge-roundtrip.mjs [batches] [calls per batch]   (after scripts/build.sh)
import { existsSync } from 'node:fs';
import { automationBinary, startDisplay, startSession, waitForPage } from '../tests/window/harness.mjs';

const batches = Number(process.argv[2] ?? 40);
const perBatch = Number(process.argv[3] ?? 200);
if (!existsSync(automationBinary)) throw new Error(`missing ${automationBinary}: run scripts/build.sh first`);

const display = await startDisplay();
display.env.VELMORAN_BRIDGE_BARE_ECHO = '1';
const session = await startSession(display);
try {
  await session.setScriptTimeout(600000);
  await waitForPage(session);
  // A still page on the application scheme (the scheme's not-found answer): it gets
  // the bridge like any of the host's pages, and no animation shares its thread.
  await session.navigate('velmoran://localhost/bridge-bench');
  await waitForPage(session);
  const result = await session.executeAsync(
    `const [batches, perBatch, done] = arguments;
     const echo = window.webkit.messageHandlers.velmoranBareEcho;
     const body = JSON.stringify({ cmd: 'app_info', args: {} });
     const peers = {
       bridge: () => hostBridge.send('app_info', {}),
       bare: () => echo.postMessage(body),
     };
     const batch = async (call) => {
       const start = performance.now();
       for (let i = 0; i < perBatch; i += 1) await call();
       return (performance.now() - start) / perBatch;
     };
     (async () => {
       const first = await peers.bridge();
       if (first.version !== '0.1.0') throw new Error('unexpected app_info answer');
       for (let w = 0; w < 3; w += 1) {
         await batch(peers.bridge);
         await batch(peers.bare);
       }
       const times = { bridge: [], bare: [] };
       for (let b = 0; b < batches; b += 1) {
         const order = b % 2 ? ['bare', 'bridge'] : ['bridge', 'bare'];
         for (const name of order) times[name].push(await batch(peers[name]));
       }
       const median = (xs) => { const s = [...xs].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
       done({
         bridge: median(times.bridge), bare: median(times.bare),
         bridgeBest: Math.min(...times.bridge), bareBest: Math.min(...times.bare),
       });
     })().catch((error) => done({ error: String(error) }));`,
    [batches, perBatch],
  );
  if (result.error) throw new Error(result.error);
  const ms = (x) => `${(x * 1000).toFixed(1)} us`;
  console.log(`batches: ${batches} x ${perBatch} sequential calls each`);
  console.log(`invokeHost("app_info") round trip (median of batch means): ${ms(result.bridge)}`);
  console.log(`bare script-message round trip (median of batch means):    ${ms(result.bare)}`);
  console.log(`ratio bridge / bare: ${(result.bridge / result.bare).toFixed(2)}x (goal <= 1.20x)`);
  // The least disturbed batch of each, for a machine shared with other work.
  console.log(`best batches: ${ms(result.bridgeBest)} against ${ms(result.bareBest)}, ` +
    `ratio ${(result.bridgeBest / result.bareBest).toFixed(2)}x`);
} finally {
  await session.stop();
  await display.stop();
}
