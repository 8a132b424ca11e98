// Monospaced glyphs drawn into a canvas instead of laid out as text. The emblem and
// the ambient field change a handful of cells at a time; as text, every change lays
// out and repaints thousands of glyphs, while a canvas redraws only the cells that
// changed. The canvas follows its element's rendered size and the device pixel
// ratio: it is drawn anew when either changes, never per frame.

/**
 * Where a grid of glyphs sits, in CSS pixels: its place on the page (left, top),
 * cell width, line height and the baseline within a line.
 */
export interface GlyphMetrics {
  left: number;
  top: number;
  cellWidth: number;
  lineHeight: number;
  baseline: number;
  font: string;
}

/**
 * The baseline of `element`'s lines, measured the way its own text would be laid
 * out: a zero-sized box on the baseline of a line of the element.
 */
export function measureBaseline(element: HTMLElement): number {
  const probe = document.createElement('span');
  probe.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
  element.prepend(probe);
  const baseline = probe.getBoundingClientRect().top - element.getBoundingClientRect().top;
  probe.remove();
  return baseline;
}

/** The element's font as a canvas font text. */
export function canvasFont(style: CSSStyleDeclaration): string {
  return `${style.fontSize} ${style.fontFamily}`;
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

/**
 * A canvas holding rows of glyphs in one colour. `drawAll` paints every row;
 * `drawCells` repaints single cells, clipped to their own box, so that nothing
 * else is touched.
 */
export class GlyphLayer {
  readonly context: CanvasRenderingContext2D;
  private metrics: GlyphMetrics = { left: 0, top: 0, cellWidth: 0, lineHeight: 0, baseline: 0, font: '' };
  private scale = 1;
  private colour = '#fff';
  private mask: FieldMask | null = null;

  // `originX`, `originY`: where this canvas starts within the drawing, in CSS pixels
  // (a tile of a larger one); whole device pixels.
  constructor(
    readonly canvas: HTMLCanvasElement,
    private readonly originX = 0,
    private readonly originY = 0,
  ) {
    this.context = canvas.getContext('2d')!;
  }

  /**
   * Sizes the canvas to width x height CSS pixels at `scale` device pixels each.
   * With a `mask`, whatever is drawn is faded by it, as a mask image would.
   */
  resize(width: number, height: number, scale: number, metrics: GlyphMetrics, colour: string, mask?: FieldMask): void {
    this.canvas.width = Math.max(1, Math.round(width * scale));
    this.canvas.height = Math.max(1, Math.round(height * scale));
    this.scale = scale;
    this.metrics = metrics;
    this.colour = colour;
    this.mask = mask ?? null;
  }

  /** Fades the box (CSS pixels) by the mask, if there is one. */
  private applyMask(left: number, top: number, width: number, height: number) {
    const m = this.mask;
    if (!m) return;
    const c = this.context;
    c.save();
    c.globalCompositeOperation = 'destination-in';
    // The ellipse as a unit circle: the gradient runs from its centre to radius 1.
    const s = this.scale;
    c.setTransform(s * m.radiusX, 0, 0, s * m.radiusY, s * (m.centreX - this.originX), s * (m.centreY - this.originY));
    const fade = c.createRadialGradient(0, 0, 0, 0, 0, 1);
    fade.addColorStop(m.clearTo, 'rgba(0, 0, 0, 0)');
    fade.addColorStop(1, 'rgba(0, 0, 0, 1)');
    c.fillStyle = fade;
    c.fillRect((left - m.centreX) / m.radiusX, (top - m.centreY) / m.radiusY, width / m.radiusX, height / m.radiusY);
    c.restore();
  }

  private prepare() {
    const c = this.context;
    c.setTransform(this.scale, 0, 0, this.scale, -this.scale * this.originX, -this.scale * this.originY);
    c.globalCompositeOperation = 'source-over';
    c.font = this.metrics.font;
    c.textBaseline = 'alphabetic';
    c.fillStyle = this.colour;
  }

  /** Where a row's line starts, in the canvas. */
  private topOf(row: number): number {
    return this.metrics.top + row * this.metrics.lineHeight - this.snap(this.metrics.top);
  }

  /** Lines of text sit on whole device pixels of the page. */
  private baselineOf(row: number): number {
    const { top, lineHeight, baseline } = this.metrics;
    return this.snap(top + row * lineHeight + baseline) - this.snap(top);
  }

  /**
   * Where a column starts. The canvas itself is shown on whole device pixels, while
   * text would start at the element's exact place: glyphs keep that fraction (the
   * canvas then puts each glyph on the nearest whole pixel).
   */
  private leftOf(column: number): number {
    return this.metrics.left + column * this.metrics.cellWidth - this.snap(this.metrics.left);
  }

  /** Draws the glyphs of `row` from column `from` up to `to`, in one run of text. */
  private drawGlyphs(row: string, from: number, to: number, r: number) {
    const text = row.slice(from, to);
    if (text.trim() !== '') this.context.fillText(text, this.leftOf(from), this.baselineOf(r));
  }

  private snap(v: number): number {
    return Math.round(v * this.scale) / this.scale;
  }

  drawAll(rows: readonly string[]): void {
    const c = this.context;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, this.canvas.width, this.canvas.height);
    this.prepare();
    // A tile draws only the glyphs that can reach it, a cell to spare.
    rows.forEach((row, r) => {
      let from = 0;
      while (from < row.length && !this.reaches(r, from, 1)) from++;
      let to = from;
      while (to < row.length && this.reaches(r, to, 1)) to++;
      this.drawGlyphs(row, from, to, r);
    });
    this.applyMask(this.originX, this.originY, this.canvas.width / this.scale, this.canvas.height / this.scale);
  }

  /** Whether the box of cell (row, column), `spare` cells wider on each side, reaches this canvas. */
  reaches(row: number, column: number, spare: number): boolean {
    const { cellWidth: w, lineHeight: h } = this.metrics;
    const x = column * w - this.originX;
    const y = row * h - this.originY;
    const s = this.scale;
    return (
      x + (1 + spare) * w + 1 > 0 &&
      x - spare * w - 1 < this.canvas.width / s &&
      y + (1 + spare) * h + 1 > 0 &&
      y - spare * h - 1 < this.canvas.height / s
    );
  }

  /**
   * Repaints the cells (row, column) of `rows`. Each cell's box, widened to whole
   * device pixels, is cleared and drawn again with its neighbours clipped to it,
   * so that glyph edges reaching into the box stay as they were.
   */
  drawCells(rows: readonly string[], cells: Iterable<readonly [number, number]>): void {
    const c = this.context;
    this.prepare();
    const s = this.scale;
    for (const [r, col] of cells) {
      const left = Math.floor(this.leftOf(col) * s) / s;
      const top = Math.floor(this.topOf(r) * s) / s;
      const right = Math.ceil(this.leftOf(col + 1) * s) / s;
      const bottom = Math.ceil(this.topOf(r + 1) * s) / s;
      c.save();
      c.beginPath();
      c.rect(left, top, right - left, bottom - top);
      c.clip();
      c.clearRect(left, top, right - left, bottom - top);
      for (let rr = Math.max(0, r - 1); rr <= Math.min(rows.length - 1, r + 1); rr++) {
        this.drawGlyphs(rows[rr], Math.max(0, col - 1), col + 2, rr);
      }
      this.applyMask(left, top, right - left, bottom - top);
      c.restore();
    }
  }
}

/**
 * Calls `onChange` whenever the device pixel ratio changes (a window moved to
 * another screen, a zoom). Returns how to stop.
 */
export function watchPixelRatio(onChange: () => void): () => void {
  if (typeof matchMedia !== 'function') return () => {};
  let query: MediaQueryList | null = null;
  const listen = () => {
    query?.removeEventListener('change', changed);
    query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener?.('change', changed);
  };
  const changed = () => {
    listen();
    onChange();
  };
  listen();
  return () => query?.removeEventListener('change', changed);
}

/**
 * A GlyphLayer cut into a grid of canvases that meet on whole pixels. Where the
 * engine keeps the damaged boxes apart, a tick of the field, a few cells spread
 * over the panel, repaints a few small boxes instead of one box around them all,
 * nearly the whole panel. Every tile draws what one canvas would over its pixels.
 */
export class GlyphTiles {
  tiles: GlyphLayer[] = [];

  constructor(
    private readonly across: number,
    private readonly down: number,
  ) {}

  /** Cuts width x height CSS pixels into tiles, each placed in the element that holds them. */
  resize(width: number, height: number, scale: number, metrics: GlyphMetrics, colour: string, mask: FieldMask): void {
    const at = (size: number, n: number, i: number) => Math.round((size * i) / n);
    this.tiles = [];
    for (let j = 0; j < this.down; j++) {
      for (let i = 0; i < this.across; i++) {
        const [x, y] = [at(width, this.across, i), at(height, this.down, j)];
        const [w, h] = [at(width, this.across, i + 1) - x, at(height, this.down, j + 1) - y];
        const canvas = document.createElement('canvas');
        canvas.style.cssText = `position:absolute;left:${x}px;top:${y}px;width:${w}px;height:${h}px`;
        const layer = new GlyphLayer(canvas, x, y);
        layer.resize(w, h, scale, metrics, colour, mask);
        this.tiles.push(layer);
      }
    }
  }

  drawAll(rows: readonly string[]): void {
    for (const tile of this.tiles) tile.drawAll(rows);
  }

  /** Repaints the cells in each tile that their boxes reach. */
  drawCells(rows: readonly string[], cells: readonly (readonly [number, number])[]): void {
    for (const tile of this.tiles) {
      const reached = cells.filter(([r, c]) => tile.reaches(r, c, 0));
      if (reached.length) tile.drawCells(rows, reached);
    }
  }
}
