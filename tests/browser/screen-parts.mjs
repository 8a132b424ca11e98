// The parts of the splash and the chat screen a user must see, and the glyph
// pictures, measured in the page: shared by the browser's size table and picture
// tests and the real window's large-text test. Functions marked "in the page" are
// handed to the page to run there, so they use nothing from this module.

export const splashParts = { emblem: '.splash-logo', name: '.splash-name', label: '.splash-label', 'load bar': '.load-bar' };
export const welcomeParts = {
  header: '.chat-header',
  emblem: 'pre.head',
  title: '.chat-title',
  tagline: '.chat-tagline',
  'suggestion 1': '.chat-suggestion:nth-child(1)',
  'suggestion 2': '.chat-suggestion:nth-child(2)',
  'suggestion 3': '.chat-suggestion:nth-child(3)',
  'input row': '.chat-input-row',
  'send button': '.chat-send',
  'footer left': '.chat-footer > :first-child',
  'footer right': '.chat-footer > :last-child',
};

// In the page: for each part, how far it sticks out of the panel and out of every
// ancestor that clips its content (0 when it lies whole inside), and whether it cuts
// off some of its own content.
export function partsOutside(parts, scale = window.devicePixelRatio || 1) {
  const result = {};
  for (const [name, selector] of Object.entries(parts)) {
    const element = document.querySelector(selector);
    if (!element) {
      result[name] = 'missing';
      continue;
    }
    const own = getComputedStyle(element);
    const clipsItself = own.overflowX !== 'visible' || own.overflowY !== 'visible';
    // Scroll sizes are whole pixels: a zoomed page rounds them a pixel either way.
    const spill = (n) => (n > 1 ? n : 0);
    const spillX = spill(element.scrollWidth - element.clientWidth);
    const spillY = spill(element.scrollHeight - element.clientHeight);
    // Content that spills out of a box that does not clip it is still seen: it counts
    // where it is drawn.
    const drawn = element.getBoundingClientRect();
    const box = clipsItself
      ? drawn
      : { left: drawn.left, top: drawn.top, right: drawn.right + spillX, bottom: drawn.bottom + spillY };
    let outside = 0;
    for (let clip = element.parentElement; clip; clip = clip.parentElement) {
      const style = getComputedStyle(clip);
      if (style.overflowX === 'visible' && style.overflowY === 'visible' && !clip.classList.contains('screen-panel')) continue;
      const area = clip.getBoundingClientRect();
      outside = Math.max(outside, area.left - box.left, area.top - box.top, box.right - area.right, box.bottom - area.bottom);
      if (clip.classList.contains('screen-panel')) break;
    }
    const overflows = clipsItself && (spillX > 1 || spillY > 1);
    // Empty: less than a device pixel (`scale` of them to a CSS pixel) either way.
    result[name] = { outside: Math.max(0, Math.round(outside * 10) / 10), overflows, empty: drawn.width * scale < 1 || drawn.height * scale < 1 };
  }
  return result;
}

export const whole = (parts) =>
  Object.fromEntries(Object.keys(parts).map((name) => [name, { outside: 0, overflows: false, empty: false }]));

// In the page: a block of glyph rows (the emblem) as its text, row by row, and the
// box its cells fill: the canvas it is drawn into, or the text block itself.
export function glyphBlock(selector) {
  const element = document.querySelector(selector);
  const canvas = element.querySelector('canvas');
  const reading = element.querySelector('span[hidden]');
  const r = (canvas ?? element).getBoundingClientRect();
  return { rows: (reading ?? element).textContent.split('\n'), rect: [r.left, r.top, r.width, r.height] };
}

// In the page: the ambient field's cells as text, row by row, its box, and the width
// of one cell in its own font.
export function fieldBlock() {
  const element = document.querySelector('.ascii-field');
  const probe = document.createElement('span');
  probe.textContent = '0000000000';
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
  element.append(probe);
  const cellWidth = probe.getBoundingClientRect().width / 10;
  probe.remove();
  const r = element.getBoundingClientRect();
  return { rows: element.querySelector('span[hidden]').textContent.split('\n'), rect: [r.left, r.top, r.width, r.height], cellWidth };
}

// Where a block's cells lie in a picture of the page cut at `origin` (CSS pixels),
// with `scale` device pixels to a CSS pixel.
export function pictureGrid({ rows, rect: [left, top, width, height] }, origin, scale) {
  const columns = Math.max(...rows.map((row) => row.length));
  return {
    left: (left - origin.x) * scale,
    top: (top - origin.y) * scale,
    cellWidth: (width / columns) * scale,
    lineHeight: (height / rows.length) * scale,
  };
}

// The field along its right edge, where its fade leaves it mostly shown: the clip
// (CSS pixels, whole), the rows of cells in it, and where they lie in a picture of
// the clip. Lines are 14 px.
export function fieldStrip(field, scale) {
  const [left, top, width, height] = field.rect;
  // The last 140 px, or the last tenth of a field zoomed narrow: further in, the
  // fade leaves its faintest glyph too dim to tell from an empty cell.
  const from = Math.max(width - 140, width * 0.9);
  const columns = [Math.ceil(from / field.cellWidth), Math.floor((width - 8) / field.cellWidth)];
  const rows = [Math.ceil((height * 0.3) / 14), Math.floor((height * 0.8) / 14)];
  const clip = {
    x: Math.floor(left + columns[0] * field.cellWidth),
    y: Math.floor(top + rows[0] * 14),
    width: Math.ceil((columns[1] - columns[0]) * field.cellWidth),
    height: (rows[1] - rows[0]) * 14,
  };
  const grid = {
    left: (left + columns[0] * field.cellWidth - clip.x) * scale,
    top: (top + rows[0] * 14 - clip.y) * scale,
    cellWidth: field.cellWidth * scale,
    lineHeight: 14 * scale,
  };
  return { clip, grid, rows: field.rows.slice(rows[0], rows[1]).map((row) => row.slice(columns[0], columns[1])) };
}
