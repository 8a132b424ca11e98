// Monospaced glyphs drawn into a canvas instead of laid out as text. The emblem and
// the ambient field change a handful of cells at a time; as text, every change lays
// out and repaints thousands of glyphs, while a canvas redraws only the cells that
// changed. The canvas follows its element's rendered size and the device pixel
// ratio: it is drawn anew when either changes, never per frame.

import { ceil, floor, hypot, max, min, positiveOr, round } from './math';
import { boxOf, newElement } from './dom';

/**
 * Where a grid of glyphs sits, in CSS pixels: its place on the page (left, top),
 * cell width, line height and the baseline within a line.
 */
export interface GlyphMetrics {
  left: number;
  top: number;
  cellWidth: number;
  rowHeight: number;
  baseline: number;
  font: string;
}

/**
 * The baseline of `element`'s lines, measured the way its own text would be laid
 * out: a zero-sized box on the baseline of a line of the element.
 */
export function measureBaseline(element: HTMLElement): number {
  const probe = newElement('span');
  probe.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
  element.prepend(probe);
  const baseline = boxOf(probe).top - boxOf(element).top;
  probe.remove();
  return baseline;
}

/** The element's font as a canvas font text. */
export function canvasFont(style: CSSStyleDeclaration): string {
  return `${style.fontSize} ${style.fontFamily}`;
}

/**
 * `font` (a canvas font text that starts with its size in px) made small enough
 * that a glyph `advance` wide in it fits a cell `cellWidth` wide. The page lays its
 * text out at one size and a canvas may measure the same font at another (a zoomed
 * page rounds its font sizes): the cells are the layout's, so a glyph never reaches
 * into its neighbour's.
 */
export function fitFont(font: string, advance: number, cellWidth: number): string {
  const size = Number.parseFloat(font);
  if (!(advance > cellWidth) || !(cellWidth > 0) || !Number.isFinite(size)) return font;
  // To a thousandth of a pixel: a font text, not a float's last digits.
  const fitted = round(size * (cellWidth / advance) * 1000) / 1000;
  return `${fitted}px ${font.slice(font.indexOf(' ') + 1)}`;
}

/**
 * Device pixels per CSS pixel, given the device pixel ratio, the window's width
 * (screen pixels) and the page's width (CSS pixels). An engine that zooms the page
 * for the desktop's text scaling without counting the zoom in the device pixel
 * ratio shows it only as a page narrower than its window; `zoomInRatio` says that
 * the engine counts it in the ratio already.
 */
export function pixelScale(ratio: number, windowWidth: number, pageWidth: number, zoomInRatio: boolean): number {
  const base = positiveOr(ratio, 1);
  if (zoomInRatio || !(windowWidth > 0) || !(pageWidth > 0)) return base;
  const zoom = windowWidth / pageWidth;
  return Number.isFinite(zoom) ? base * zoom : base;
}

/** Device pixels per CSS pixel on this page, its zoom counted. */
export function devicePixelScale(): number {
  // Engines that report an element's size in device pixels count the zoom in the
  // device pixel ratio too; the others (WebKit) zoom without telling the ratio.
  const zoomInRatio = typeof ResizeObserverEntry === 'function' && 'devicePixelContentBoxSize' in ResizeObserverEntry.prototype;
  const page = boxOf(document.documentElement).width;
  return pixelScale(window.devicePixelRatio, window.outerWidth, page, zoomInRatio);
}

/**
 * Where line `row` of a grid starts, in whole device pixels from the top of the
 * element's first device pixel: the line edges every canvas of the grid shares.
 */
export function lineEdge(metrics: GlyphMetrics, scale: number, row: number): number {
  return round((metrics.top + row * metrics.rowHeight) * scale - round(metrics.top * scale));
}

/** Gives `canvas` the device pixels of width x height CSS pixels at `scale` device pixels each. */
export function sizeCanvas(canvas: HTMLCanvasElement, width: number, height: number, scale: number): void {
  canvas.width = max(1, round(width * scale));
  canvas.height = max(1, round(height * scale));
}

/**
 * A radial fade in CSS pixels: clear out to `clearTo` of the ellipse's radii, then
 * rising evenly to opaque at its edge and beyond.
 */
export interface FieldMask {
  centreX: number;
  centreY: number;
  radiusX: number;
  radiusY: number;
  clearTo: number;
}

/** How much of a glyph at (x, y) the fade lets through, from 0 to 1. */
export function maskAlpha(m: FieldMask, x: number, y: number): number {
  const d = hypot((x - m.centreX) / m.radiusX, (y - m.centreY) / m.radiusY);
  return min(1, max(0, (d - m.clearTo) / (1 - m.clearTo)));
}

/**
 * The fade a glyph in the box (CSS pixels) takes: the most it lets through in the
 * box, so that the glyph is never fainter than its brightest pixels were under a
 * mask. The fade changes by about a hundredth over a cell.
 */
export function cellAlpha(m: FieldMask, left: number, top: number, width: number, height: number): number {
  return max(maskAlpha(m, left, top), maskAlpha(m, left + width, top), maskAlpha(m, left, top + height), maskAlpha(m, left + width, top + height));
}

/**
 * A canvas holding rows of glyphs in one colour. `drawAll` paints every row;
 * `drawCells` repaints single cells, clipped to their own box, so that nothing
 * else is touched.
 */
export class GlyphLayer {
  declare readonly context: CanvasRenderingContext2D;
  private metrics: GlyphMetrics = { left: 0, top: 0, cellWidth: 0, rowHeight: 0, baseline: 0, font: '' };
  private scale = 1;
  private colour = '#fff';
  private mask: FieldMask | null = null;
  // The metrics' font fitted to the cells, once per size.
  private font = '';

  // `originX`, `originY`: where this canvas starts within the drawing, in CSS pixels
  // (a line of a larger one); whole device pixels.
  declare readonly canvas: HTMLCanvasElement;
  private declare readonly originX: number;
  private declare readonly originY: number;

  constructor(canvas: HTMLCanvasElement, originX = 0, originY = 0) {
    this.canvas = canvas;
    this.originX = originX;
    this.originY = originY;
    this.context = canvas.getContext('2d')!;
  }

  /**
   * Sizes the canvas to width x height CSS pixels at `scale` device pixels each.
   * With a `mask`, each glyph is faded by it, as a mask image would fade it.
   */
  resize(width: number, height: number, scale: number, metrics: GlyphMetrics, colour: string, mask?: FieldMask): void {
    sizeCanvas(this.canvas, width, height, scale);
    this.scale = scale;
    this.metrics = metrics;
    this.colour = colour;
    this.mask = mask ?? null;
    this.font = '';
  }

  private prepare() {
    const c = this.context;
    c.setTransform(this.scale, 0, 0, this.scale, -this.scale * this.originX, -this.scale * this.originY);
    c.globalCompositeOperation = 'source-over';
    if (!this.font) {
      c.font = this.metrics.font;
      this.font = fitFont(this.metrics.font, c.measureText('0').width, this.metrics.cellWidth);
    }
    c.font = this.font;
    c.textAlign = 'center';
    c.textBaseline = 'alphabetic';
    c.fillStyle = this.colour;
  }

  /** Lines of text sit on whole device pixels of the page. */
  private baselineOf(row: number): number {
    const { top, rowHeight, baseline } = this.metrics;
    return this.snap(top + row * rowHeight + baseline) - this.snap(top);
  }

  /**
   * Where a column starts. The canvas itself is shown on whole device pixels, while
   * text would start at the element's exact place: glyphs keep that fraction (the
   * canvas then puts each glyph on the nearest whole pixel).
   */
  private leftOf(column: number): number {
    return this.metrics.left + column * this.metrics.cellWidth - this.snap(this.metrics.left);
  }

  /**
   * Draws the glyphs of `row` from column `from` up to `to`, each centred in its own
   * cell: a run of text would advance by the canvas's own measure of the font, which
   * at some zooms and pixel ratios is not the cell's width, and drift off the grid.
   */
  private drawGlyphs(row: string, from: number, to: number, r: number) {
    const baseline = this.baselineOf(r);
    const { cellWidth, rowHeight } = this.metrics;
    for (let column = from; column < min(to, row.length); column++) {
      const glyph = row[column];
      if (glyph === ' ') continue;
      // Only source-over drawing: the engine repaints just the box a drawing
      // touched, where a compositing mode such as destination-in repaints the canvas whole.
      const alpha = this.mask ? cellAlpha(this.mask, column * cellWidth, r * rowHeight, cellWidth, rowHeight) : 1;
      if (alpha <= 0) continue;
      this.context.globalAlpha = alpha;
      this.context.fillText(glyph, this.leftOf(column) + cellWidth / 2, baseline);
    }
    this.context.globalAlpha = 1;
  }

  private snap(v: number): number {
    return round(v * this.scale) / this.scale;
  }

  drawAll(rows: readonly string[]): void {
    const c = this.context;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, this.canvas.width, this.canvas.height);
    this.prepare();
    // A line draws only the glyphs that can reach it, a cell to spare on each side.
    const { cellWidth: w, rowHeight: h } = this.metrics;
    const [width, height] = [this.canvas.width / this.scale, this.canvas.height / this.scale];
    const rowTo = min(rows.length, ceil((this.originY + height) / h) + 1);
    const from = max(0, floor(this.originX / w) - 1);
    const to = ceil((this.originX + width) / w) + 1;
    for (let r = max(0, floor(this.originY / h) - 1); r < rowTo; r++) this.drawGlyphs(rows[r], from, to, r);
  }

  /**
   * The device pixels of cell (row, column) in this canvas: [left, top, right, bottom].
   * Cell edges are rounded to whole device pixels, so the boxes of neighbouring
   * cells meet without a gap or an overlap.
   */
  cellBox(row: number, column: number): [number, number, number, number] {
    const s = this.scale;
    return [
      round(this.leftOf(column) * s),
      lineEdge(this.metrics, s, row),
      round(this.leftOf(column + 1) * s),
      lineEdge(this.metrics, s, row + 1),
    ];
  }

  /**
   * Repaints the cells (row, column) of `rows`. Each cell's box is cleared and drawn
   * again with its neighbours clipped to it, so that glyph edges reaching into the
   * box stay as they were.
   */
  drawCells(rows: readonly string[], cells: Iterable<readonly [number, number]>): void {
    const c = this.context;
    this.prepare();
    const s = this.scale;
    for (const [r, col] of cells) {
      const [left, top, right, bottom] = this.cellBox(r, col).map((v) => v / s);
      c.save();
      c.beginPath();
      c.rect(left, top, right - left, bottom - top);
      c.clip();
      // Cleared wider than the clip lets through: the engine repaints the box cleared,
      // one box around the glyphs drawn into the cell, their edges included, rather
      // than a few boxes of their own.
      const reach = 3 * this.metrics.cellWidth;
      c.clearRect(left - reach, top, right - left + 2 * reach, bottom - top);
      for (let rr = max(0, r - 1); rr <= min(rows.length - 1, r + 1); rr++) {
        this.drawGlyphs(rows[rr], max(0, col - 1), col + 2, rr);
      }
      c.restore();
    }
  }
}

/**
 * Calls `onChange` whenever the device pixels per CSS pixel change (a window moved
 * to another screen, a zoom, the desktop's text scaling). Returns how to stop.
 */
export function watchPixelRatio(onChange: () => void): () => void {
  if (typeof matchMedia !== 'function') return () => {};
  let query: MediaQueryList | null = null;
  let scale = devicePixelScale();
  const listen = () => {
    query?.removeEventListener('change', changed);
    query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener?.('change', changed);
  };
  const changed = () => {
    listen();
    scale = devicePixelScale();
    onChange();
  };
  // A zoom the ratio does not count changes the page's width: a resize.
  const resized = () => {
    if (devicePixelScale() !== scale) changed();
  };
  listen();
  window.addEventListener('resize', resized);
  return () => {
    query?.removeEventListener('change', changed);
    window.removeEventListener('resize', resized);
  };
}

// ---- Drawing in the engine's frames

// The emblem and the field draw in the engine's next frame, the emblem first: the
// engine paints together what one frame drew, and only that, however late the
// frame comes on a busy machine.
const firstInFrame = new Set<() => void>();
const thenInFrame = new Set<() => void>();
let frameAsked = false;

/** Runs `draw` in the engine's next frame, once however often asked; `first` before the others. */
export function drawInFrame(draw: () => void, first = false): void {
  (first ? firstInFrame : thenInFrame).add(draw);
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(drawFrame);
}

function drawFrame() {
  frameAsked = false;
  largeBoxInFrame = false;
  const drawings = [...firstInFrame, ...thenInFrame];
  firstInFrame.clear();
  thenInFrame.clear();
  for (const draw of drawings) draw();
}

// A drawing of the present frame repaints a large box (the emblem). The engine paints
// a frame's boxes as the one box around them all when they cover a quarter of it, or
// number more than ten: beside a large box, a few cells of the field near it, or
// across its rows, would be painted as one box with it, several times its size.
let largeBoxInFrame = false;

/** Says that this frame repaints a large box: the field's cells wait for the next. */
export function repaintsLargeBox(): void {
  largeBoxInFrame = true;
}

// Cells redrawn in one frame: the engine paints a repaint's changed boxes one by one
// only while there are at most ten, else the one box around them all.
export const CELLS_PER_FRAME = 8;

/**
 * A GlyphLayer cut into canvases one line tall, the field's full width, meeting on
 * the lines' own edges. Drawing only source-over, a changed cell repaints one small
 * box about it, within its line: a tick of the field, a few cells spread over the
 * panel, repaints a few small boxes, at most `CELLS_PER_FRAME` per repaint and the
 * rest a frame later. The lines stack in the element's own flow, as blocks, which
 * the engine paints with its text rather than as a layer each. Every line draws what
 * one canvas would over its pixels.
 */
export class GlyphLines {
  lines: GlyphLayer[] = [];
  // The changed cells waiting for their turn.
  pending: (readonly [number, number])[] = [];
  private text: readonly string[] = [];

  /** Cuts width x height CSS pixels, `rows` lines of cells, into canvases in the element that holds them. */
  resize(width: number, height: number, rows: number, scale: number, metrics: GlyphMetrics, colour: string, mask: FieldMask): void {
    this.pending = [];
    // The lines' edges in device pixels; the last line reaches to the bottom edge.
    const bottom = round(height * scale);
    const edge = (row: number) => (row <= 0 ? 0 : row >= rows ? bottom : min(lineEdge(metrics, scale, row), bottom)) / scale;
    this.lines = [];
    for (let r = 0; r < max(1, rows); r++) {
      const [top, h] = [edge(r), edge(r + 1) - edge(r)];
      const canvas = newElement('canvas');
      canvas.style.cssText = `display:block;width:${width}px;height:${h}px`;
      const layer = new GlyphLayer(canvas, 0, top);
      layer.resize(width, h, scale, metrics, colour, mask);
      this.lines.push(layer);
    }
  }

  drawAll(rows: readonly string[]): void {
    this.pending = [];
    for (const line of this.lines) line.drawAll(rows);
  }

  /**
   * Repaints the cells, each in the line that holds it, in the engine's next frame
   * that repaints no large box: a few, and the rest a frame later.
   */
  drawCells(rows: readonly string[], cells: readonly (readonly [number, number])[]): void {
    this.text = rows;
    this.pending.push(...cells);
    drawInFrame(this.drawSome);
  }

  private drawSome = () => {
    const now = largeBoxInFrame ? [] : this.pending.slice(0, CELLS_PER_FRAME);
    this.pending = this.pending.slice(now.length);
    for (const cell of now) this.lines[cell[0]]?.drawCells(this.text, [cell]);
    if (this.pending.length > 0) drawInFrame(this.drawSome);
  };
}
