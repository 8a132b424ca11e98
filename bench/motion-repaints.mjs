// How the watched chat screen reaches the window: its repaints, counted and sized
// where they arrive (the test executable's draw hook on the web view), against
// peers measured in the same run and the same window:
//   - repaints per second against the engine's frames per second (the page's own
//     animation-frame callbacks over the same span): at most one per frame;
//   - the field's repaints (smaller than half the emblem) against one line of the
//     field repainted whole, the size a drawing that changed its canvas whole costs;
//   - the share of repaints that were one box around the emblem and the field
//     (larger than 1.5 emblems), which the engine paints for more than ten boxes or
//     boxes cut by the emblem's; goal: at most 10 %.
// Usage: node bench/motion-repaints.mjs [seconds] [rounds]   (after scripts/build.sh)
import { existsSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { automationBinary, invoke, startDisplay, startSession, waitFor, waitForPage } from '../tests/window/harness.mjs';

const seconds = Number(process.argv[2] ?? 5);
const rounds = Number(process.argv[3] ?? 5);
if (!existsSync(automationBinary)) throw new Error(`missing ${automationBinary}: run scripts/build.sh first`);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
const session = await startSession(display);
try {
  await waitForPage(session);
  await waitFor(async () => (await session.execute('return document.documentElement.dataset.motion ?? null')) === 'full', {
    timeout: 60000,
    what: 'the chat screen moving',
  });
  await invoke(session, 'test_draw_count', {});
  // The engine's caret joins whatever repaints beside it: out of the count.
  await session.execute('document.activeElement?.blur()');
  const sizes = await session.execute(`const d = devicePixelRatio * devicePixelRatio;
    const area = (e) => { const r = e.getBoundingClientRect(); return r.width * r.height * d; };
    return { emblem: area(document.querySelector('pre.head canvas')),
             line: [...document.querySelectorAll('pre.ascii-field canvas')].map(area).sort((a, b) => a - b)[0 | (document.querySelectorAll('pre.ascii-field canvas').length / 2)] };`);
  // The chat screen's entrance is over before counting starts.
  await sleep(3000);
  const results = [];
  for (let round = 0; round < rounds; round += 1) {
    await session.execute(`window.__frames = 0;
      const count = () => { window.__frames += 1; if (window.__frames > 0) requestAnimationFrame(count); };
      requestAnimationFrame(count);`);
    await invoke(session, 'test_draw_areas', {});
    await sleep(seconds * 1000);
    const repaints = (await invoke(session, 'test_draw_areas', {})).value.map(([, area]) => area);
    const frames = await session.execute('const n = window.__frames; window.__frames = -Infinity; return n;');
    const field = repaints.filter((area) => area < sizes.emblem / 2);
    results.push({
      perSecond: repaints.length / seconds,
      framesPerSecond: frames / seconds,
      field: field.length > 0 ? median(field) : NaN,
      merged: repaints.filter((area) => area > 1.5 * sizes.emblem).length / Math.max(1, repaints.length),
    });
  }
  const pick = (key) => median(results.map((r) => r[key]));
  const [perSecond, framesPerSecond, field, merged] = ['perSecond', 'framesPerSecond', 'field', 'merged'].map(pick);
  console.log(`rounds: ${rounds} x ${seconds} s of the watched chat screen (medians)`);
  console.log(`repaints: ${perSecond.toFixed(1)}/s against ${framesPerSecond.toFixed(1)} engine frames/s, ` +
    `ratio ${(perSecond / framesPerSecond).toFixed(2)} per frame`);
  console.log(Number.isNaN(field)
    ? `a field repaint: none smaller than half the emblem; one line of the field whole is ${Math.round(sizes.line)} px`
    : `a field repaint: ${Math.round(field)} px against ${Math.round(sizes.line)} px for one line of the field whole, ` +
      `ratio ${(field / sizes.line).toFixed(3)}x`);
  console.log(`one box around the emblem and the field: ${(merged * 100).toFixed(1)} % of repaints (goal <= 10 %)`);
} finally {
  await session.stop();
  await display.stop();
}
