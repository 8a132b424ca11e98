#!/usr/bin/env node
// The emblem's generator and checker.
//
// The emblem is authored here as a mask of its left half (which cells hold a
// glyph) and a light model; the script mirrors the mask, shades every cell and
// turns the shades into glyphs of the ramp ".:+*#@" so that each glyph occurs
// exactly as often as the emblem's fixed budget says. It writes page/LogoArt.ts.
//
//   node scripts/logo-art.mjs            write page/LogoArt.ts
//   node scripts/logo-art.mjs --check    check page/LogoArt.ts against the form
//   node scripts/logo-art.mjs --print    print the emblem
//   node scripts/logo-art.mjs --html F   write a preview page (as drawn on the splash)

import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const here = dirname(fileURLToPath(import.meta.url));
const target = join(here, '..', 'page', 'LogoArt.ts');

export const RAMP = '.:+*#@';
export const WIDTH = 78;

// The form every emblem must have.
export const ROW_LENGTHS = [
  61, 62, 64, 66, 68, 69, 72, 73, 74, 75, 76, 77, 77, 77, 78, 78, 77, 76, 76, 75, 73, 76, 76, 75, 75, 74, 73, 73, 73, 73,
  72, 71, 71, 69, 68, 67, 66, 66, 65, 64, 63, 61, 61, 60, 58, 56, 55, 54, 52, 52, 52, 49, 48, 47, 44, 43, 42, 41, 40,
];
export const ROW_GLYPHS = [
  4, 6, 8, 10, 14, 12, 16, 16, 16, 18, 20, 22, 26, 28, 44, 56, 56, 52, 56, 42, 44, 34, 42, 48, 56, 60, 56, 56, 56, 54, 50,
  52, 56, 46, 48, 46, 40, 48, 38, 38, 34, 32, 34, 38, 34, 30, 32, 16, 16, 22, 24, 20, 18, 16, 8, 8, 6, 4, 2,
];
/** Width of the blank run across the centre, rows 1 to 22 (0-based 0..21). */
export const CENTRE_GAPS = [40, 40, 42, 44, 44, 48, 50, 52, 54, 54, 54, 54, 50, 48, 22, 18, 10, 8, 10, 8, 4, 2];
/** Row 48 (0-based 47) also has a blank centre. */
export const CENTRE_GAP_ROW48 = 12;
export const GLYPH_COUNTS = { '*': 440, ':': 382, '+': 382, '@': 294, '#': 242, '.': 144 };

// Left half of the emblem, columns 1 to 39: '#' holds a glyph, ' ' is blank.
// Rows 1-14 are the horns, 15-21 the poll between them and the forelock,
// 20-26 the ears and eyes, then the long face with its cheek lines and the
// groove of the nose bridge, the muzzle with the nostrils (48-51) and the chin.
const HALF_MASK = [
  '                 ##                    ',
  '                ###                    ',
  '              ####                     ',
  '            #####                      ',
  '          #######                      ',
  '         ######                        ',
  '      ########                         ',
  '     ########                          ',
  '    ########                           ',
  '   #########                           ',
  '  ##########                           ',
  ' ###########                           ',
  ' #############                         ',
  ' ##############                        ',
  '#############      #########           ',
  '#############  ###############         ',
  ' ##########   ############  ######     ',
  '  #######    ###############   ####    ',
  '  #####  ###################  ####     ',
  '   ##     #####    ###########  ###    ',
  '     ####  ###      ############  ###  ',
  '  #####     ##       ##    ######   ## ',
  '  #####     ###   #   ###  #######   ##',
  '   ####    #######    ##  ##########  #',
  '   ###     ############  ############ #',
  '    ###  ###############   ############',
  '     ###   ##############   ###########',
  '     ####   #############   ###########',
  '     #####   #############   ##########',
  '     ######    ###########   ##########',
  '      ######    ###########    ########',
  '       ######   ###########   #########',
  '       #######  ############  #########',
  '         ######    #########   ########',
  '          ######   ##########  ########',
  '           ######   #########  ########',
  '            ######    ########   ######',
  '            #######  ######### ########',
  '             #######    #######   #####',
  '              #######   #######   #####',
  '               #######    ######   ####',
  '                 ######   ######   ####',
  '                 #######   ######  ####',
  '                  ####### ####### #####',
  '                    ###### ####### ####',
  '                      ##### ###### ####',
  '                       ################',
  '                        #### ####      ',
  '                          ##    # #####',
  '                          ###  ########',
  '                          ###### ######',
  '                             ##########',
  '                              #########',
  '                               ########',
  '                                  ## ##',
  '                                   ####',
  '                                    ###',
  '                                     ##',
  '                                      #',
];

// ---- shading -----------------------------------------------------------------

// A cell of the emblem as drawn on the splash: 8 px mono glyphs are about 4.8 px
// wide on 9 px lines, so distances are measured in pixels, not in cells.
const CELL_W = 4.8;
const CELL_H = 9;

// The light model. The head is a dome across each row (DOME) with a relief
// that rises away from every blank cell (RELIEF, over RELIEF_PX pixels); it is
// lit from above and in front (LAMBERT share of the diffuse term, SLOPE the
// steepness of the relief's normals).
const DOME = 0.5;
const RELIEF = 0.5;
const RELIEF_PX = 7;
const SLOPE = 14;
const LAMBERT = 0.65;
const LIGHT = normalise([0, -0.6, 0.8]);

// Accents: the rim of the eye socket catches the light so that the socket reads
// as a hollow and the pupil is the brightest cell; the ears stand out a little;
// the horns are paler than the head; the long face turns away from the light
// towards the muzzle. Cells are 0-based (row, column) of the left half.
const EYE = { rows: [19, 23], cols: [14, 21], pupil: [22, 18], rim: 0.35 };
const EAR = { rows: [20, 24], cols: [2, 8], lift: 0.2 };
const HORN_GAIN = 0.12;
const FACE_FALL = 0.15;

function fullMask() {
  return HALF_MASK.map((half) => {
    const cells = [...half].map((ch) => ch === '#');
    return [...cells, ...[...cells].reverse()];
  });
}

/** Distance in pixels from every glyph cell to the nearest blank cell. */
function distanceToBlank(mask) {
  const blanks = [];
  for (let r = -1; r <= mask.length; r++) {
    for (let c = -1; c <= WIDTH; c++) {
      const inside = r >= 0 && r < mask.length && c >= 0 && c < WIDTH && mask[r][c];
      if (!inside) blanks.push([r, c]);
    }
  }
  return mask.map((row, r) =>
    row.map((on, c) => {
      if (!on) return 0;
      let best = Infinity;
      for (const [br, bc] of blanks) {
        const dx = (bc - c) * CELL_W;
        const dy = (br - r) * CELL_H;
        best = Math.min(best, dx * dx + dy * dy);
      }
      return Math.sqrt(best);
    }),
  );
}

/** Brightness of every glyph cell (null for blanks). */
function shade(mask) {
  const dist = distanceToBlank(mask);
  const height = mask.map((row, r) => {
    const half = (WIDTH / 2 - row.indexOf(true)) * CELL_W;
    return row.map((on, c) => {
      if (!on) return 0;
      const u = ((c - (WIDTH - 1) / 2) * CELL_W) / Math.max(half, CELL_W);
      const dome = Math.sqrt(Math.max(0, 1 - u * u * 0.85));
      return DOME * dome + RELIEF * (1 - Math.exp(-dist[r][c] / RELIEF_PX));
    });
  });
  const h = (r, c) => (r < 0 || r >= mask.length || c < 0 || c >= WIDTH ? 0 : height[r][c]);
  return mask.map((row, r) =>
    row.map((on, c) => {
      if (!on) return null;
      const gx = (h(r, c + 1) - h(r, c - 1)) / (2 * CELL_W);
      const gy = (h(r + 1, c) - h(r - 1, c)) / (2 * CELL_H);
      const lambert = Math.max(0, dot(normalise([-gx * SLOPE, -gy * SLOPE, 1]), LIGHT));
      const lit = LAMBERT * lambert + (1 - LAMBERT) * height[r][c];
      return lit * gain(r, c) + accent(r, c, mask) + tiebreak(r, c);
    }),
  );
}

function accent(r, c, mask) {
  const col = Math.min(c, WIDTH - 1 - c);
  if (r === EYE.pupil[0] && col === EYE.pupil[1]) return 2;
  let eye = Infinity;
  for (let er = EYE.rows[0]; er <= EYE.rows[1]; er++) {
    for (let ec = EYE.cols[0]; ec <= EYE.cols[1]; ec++) {
      if (!mask[er][ec]) eye = Math.min(eye, Math.hypot((er - r) * CELL_H, (ec - col) * CELL_W));
    }
  }
  const inEar = r >= EAR.rows[0] && r <= EAR.rows[1] && col >= EAR.cols[0] && col <= EAR.cols[1];
  return EYE.rim * Math.exp(-eye / 7) + (inEar ? EAR.lift : 0);
}

function gain(r, c) {
  const col = Math.min(c, WIDTH - 1 - c);
  const horn = r < 14 || (r < 20 && col < 14 - (r - 14));
  if (horn) return 1 + HORN_GAIN * (0.4 + 0.6 * Math.min(1, r / 14));
  if (r > 26 && r < 47) return 1 - FACE_FALL * ((r - 26) / 20) * (1 - Math.abs(col - 38) / 40);
  return 1;
}

const tiebreak = (r, c) => ((r * 131 + Math.min(c, WIDTH - 1 - c) * 17) % 97) * 1e-7;
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
function normalise(v) {
  const l = Math.hypot(...v);
  return v.map((x) => x / l);
}

/** Glyphs by rank of brightness so that every glyph meets its count exactly. */
function assignGlyphs(mask, light) {
  const cells = [];
  mask.forEach((row, r) => row.forEach((on, c) => on && c < WIDTH / 2 && cells.push([light[r][c], r, c])));
  cells.sort((a, b) => a[0] - b[0]);
  const quota = [...RAMP].map((g) => GLYPH_COUNTS[g] / 2);
  const out = mask.map((row) => row.map(() => ' '));
  let level = 0;
  let used = 0;
  for (const [, r, c] of cells) {
    while (used >= quota[level]) {
      level++;
      used = 0;
    }
    out[r][c] = RAMP[level];
    out[r][WIDTH - 1 - c] = RAMP[level];
    used++;
  }
  return out.map((row) => row.join('').trimEnd());
}

export function buildEmblem() {
  const mask = fullMask();
  return assignGlyphs(mask, shade(mask));
}

// ---- checking ----------------------------------------------------------------

/** Every way in which `rows` departs from the emblem's form; empty when it fits. */
export function checkEmblem(rows) {
  const faults = [];
  const fault = (text) => faults.push(text);
  if (rows.length !== 59) fault(`${rows.length} rows, not 59`);
  const counts = Object.fromEntries([...RAMP].map((g) => [g, 0]));
  rows.forEach((row, i) => {
    const n = i + 1;
    if (!/^[ .:+*#@]+$/.test(row)) fault(`row ${n}: characters other than the space and the ramp`);
    if (row.length !== ROW_LENGTHS[i]) fault(`row ${n}: length ${row.length}, not ${ROW_LENGTHS[i]}`);
    if (row.endsWith(' ')) fault(`row ${n}: trailing space`);
    const padded = row.padEnd(WIDTH, ' ');
    if ([...padded].reverse().join('') !== padded) fault(`row ${n}: not mirror-symmetric`);
    const glyphs = [...row].filter((ch) => ch !== ' ');
    if (glyphs.length !== ROW_GLYPHS[i]) fault(`row ${n}: ${glyphs.length} glyphs, not ${ROW_GLYPHS[i]}`);
    for (const g of glyphs) if (g in counts) counts[g]++;
    const runs = blankRuns(row);
    const centre = runs.find((run) => run.start <= 38 && run.end >= 39);
    const others = runs.filter((run) => run !== centre);
    if (n <= 22) {
      const want = CENTRE_GAPS[i];
      if (!centre || centre.end - centre.start + 1 !== want) fault(`row ${n}: centre gap is not ${want} wide`);
    } else if (n === 48) {
      if (!centre || centre.end - centre.start + 1 !== CENTRE_GAP_ROW48) fault(`row 48: centre gap is not 12 wide`);
    } else if (centre) {
      fault(`row ${n}: blank centre`);
    }
    if (n <= 14 && others.length) fault(`row ${n}: a prong is broken`);
    const longest = n <= 47 ? 7 : 4;
    if (n >= 15 && others.some((run) => run.end - run.start + 1 > longest)) {
      fault(`row ${n}: a blank run longer than ${longest}`);
    }
  });
  for (const [g, want] of Object.entries(GLYPH_COUNTS)) {
    if (counts[g] !== want) fault(`glyph ${g}: ${counts[g]} times, not ${want}`);
  }
  const joined = rows.join('\n');
  if (joined.length !== 3907) fault(`joined text is ${joined.length} characters, not 3907`);
  return faults;
}

/** Blank runs inside a row (0-based inclusive columns), leading spaces excluded. */
function blankRuns(row) {
  const runs = [];
  const first = row.search(/\S/);
  let start = -1;
  for (let c = first; c < row.length; c++) {
    if (row[c] === ' ' && start < 0) start = c;
    if (row[c] !== ' ' && start >= 0) {
      runs.push({ start, end: c - 1 });
      start = -1;
    }
  }
  return runs;
}

// LogoArt.ts keeps each row folded: the emblem is mirror-symmetric, so only the
// left half is stored, its trailing blanks dropped, every run of n blanks
// written as n in base 36 (runs longer than 35 split in two) and every run of
// n >= 3 of one glyph as the glyph and the capital letter whose base-36 value is
// n + 8 (B for 3, up to Z for 27; longer runs split). This keeps the emblem to
// under a third of the page script's bytes it would otherwise take.
const HALF = WIDTH / 2;

export function foldRow(row) {
  return row
    .slice(0, HALF)
    .trimEnd()
    .replace(/ +/g, (run) => 'z'.repeat(Math.floor(run.length / 35)) + (run.length % 35 ? (run.length % 35).toString(36) : ''))
    .replace(/([.:+*#@])\1{2,26}/g, (run) => run[0] + (run.length + 8).toString(36).toUpperCase());
}

/** The inverse of foldRow; page/LogoArt.ts does the same when the page loads. */
export function unfoldRow(half) {
  const left = half
    .replace(/(.)([A-Z])/g, (_, glyph, count) => glyph.repeat(parseInt(count, 36) - 8))
    .replace(/[1-9a-z]/g, (run) => ' '.repeat(parseInt(run, 36)))
    .padEnd(HALF);
  return (left + [...left].reverse().join('')).trimEnd();
}

export function readLogoArt() {
  const source = readFileSync(target, 'utf8');
  const folded = source.match(/^const FOLDED = `\n([^`]*)`/m);
  return folded ? folded[1].split('\n').filter(Boolean).map(unfoldRow) : [];
}

function writeLogoArt(rows) {
  writeFileSync(
    target,
    `// The product's emblem: a horned head drawn in the glyphs of the ramp, heavier
// glyphs for lit surfaces. Generated by scripts/logo-art.mjs; edit the mask
// there and run it again rather than editing these rows by hand.
//
// The emblem is mirror-symmetric: each row below is its left half, trailing
// blanks dropped, with every run of n blanks written as n in base 36 and every
// run of n of one glyph as the glyph and the capital letter worth n + 8 in base 36.
const FOLDED = \`
${rows.map(foldRow).join('\n')}
\`;

function unfoldRow(half: string): string {
  const left = half
    .replace(/(.)([A-Z])/g, (_, glyph, count) => glyph.repeat(parseInt(count, 36) - 8))
    .replace(/[1-9a-z]/g, (run) => ' '.repeat(parseInt(run, 36)))
    .padEnd(${HALF});
  return (left + [...left].reverse().join('')).trimEnd();
}

export const LogoArt: readonly string[] = Object.freeze(FOLDED.trim().split('\\n').map(unfoldRow));
`,
  );
}

function previewHtml(rows) {
  const text = rows.join('\n').replace(/&/g, '&amp;').replace(/</g, '&lt;');
  return `<!doctype html><meta charset="utf-8"><body style="margin:0;background:#171717;display:flex;gap:40px;padding:30px">
<pre style="margin:0;color:#fff;font:8px/9px 'Roboto Mono',monospace">${text}</pre>
<pre style="margin:0;color:#fff;font:16px/18px 'Roboto Mono',monospace">${text}</pre></body>`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  if (args[0] === '--check') {
    const faults = checkEmblem(readLogoArt());
    for (const f of faults) console.error(f);
    console.log(faults.length ? `${faults.length} faults` : 'LogoArt has the emblem form');
    process.exit(faults.length ? 1 : 0);
  }
  const rows = buildEmblem();
  const faults = checkEmblem(rows);
  for (const f of faults) console.error(f);
  if (args[0] === '--print') console.log(rows.join('\n'));
  else if (args[0] === '--html') writeFileSync(args[1], previewHtml(rows));
  else if (faults.length === 0) writeLogoArt(rows);
  process.exit(faults.length ? 1 : 0);
}
