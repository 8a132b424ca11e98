#!/usr/bin/env node
// Prints the built page's sizes next to the reference build's and against our
// goals, and what the host's asset store holds for it: every file compressed with
// brotli at quality 11, window 22.
//   node bench/page-budget.mjs
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { distDir, ensurePageBuilt } from '../tests/browser/browser.mjs';

const reference = { script: 256_922, styleSheet: 17_822, stored: 172 * 1024 };
const goal = { script: 40 * 1024, styleSheet: 10 * 1024 };

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(dir, entry.name)) : [join(dir, entry.name)],
  );
}

function brotli(bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
}

const n = (value) => value.toLocaleString('en-US');
const ratio = (ours, theirs) => `${(ours / theirs).toFixed(3)}x`;

await ensurePageBuilt();
const files = filesUnder(distDir)
  .map((path) => {
    const bytes = readFileSync(path);
    return { name: relative(distDir, path), size: bytes.length, stored: brotli(bytes) };
  })
  .sort((a, b) => a.name.localeCompare(b.name));

console.log('file'.padEnd(52), 'bytes'.padStart(10), 'brotli'.padStart(10));
for (const file of files) console.log(file.name.padEnd(52), n(file.size).padStart(10), n(file.stored).padStart(10));

const scripts = files.filter((file) => /^assets\/index-[^/]+\.js$/.test(file.name));
const sheets = files.filter((file) => /^assets\/index-[^/]+\.css$/.test(file.name));
const fonts = files.filter((file) => /\.(woff2?)$/.test(file.name));
const layoutOk =
  files.length === 8 && scripts.length === 1 && sheets.length === 1 && fonts.length === 5 && files.some((f) => f.name === 'index.html');
const stored = files.reduce((sum, file) => sum + file.stored, 0);

console.log();
console.log(`files: ${files.length} (${layoutOk ? 'index.html, one script, one style sheet, five fonts' : 'NOT the expected eight'})`);
const line = (label, ours, theirs, limit) =>
  console.log(
    `${label.padEnd(12)} ${n(ours).padStart(9)} bytes  reference ${n(theirs).padStart(9)}  ratio ${ratio(ours, theirs)}` +
      (limit ? `  goal <= ${n(limit)}: ${ours <= limit ? 'met' : 'MISSED'}` : ''),
  );
line('script', scripts[0]?.size ?? 0, reference.script, goal.script);
line('style sheet', sheets[0]?.size ?? 0, reference.styleSheet, goal.styleSheet);
line('stored', stored, reference.stored);
