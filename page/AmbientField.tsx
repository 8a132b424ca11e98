import { useLayoutEffect, useRef } from 'preact/hooks';
import { canvasFont, cellAlpha, devicePixelScale, type FieldMask, GlyphLines, measureBaseline, watchPixelRatio } from './GlyphCanvas';
import { everyWhileWatched, prefersReducedMotion, randomIndex } from './motion';
import { ceil, floor, max, positiveOr } from './math';
import { boxOf, newElement } from './dom';

// The field's own glyphs: the four lightest of the emblem's ramp.
export const FIELD_GLYPHS = '.:+*';
// About one cell in eleven holds a glyph.
const GLYPH_CHANCE = 0.09;
export const FIELD_TICK_MS = 140;
// While nobody works in the window, a tick now and then: on the same beat, 40 times slower.
export const FIELD_CALM_TICK_MS = 40 * FIELD_TICK_MS;
// Share of the cells redrawn per tick (at least one).
const REDRAWN_SHARE = 0.004;
// Measured to find the width of one cell in the field's own font.
const PROBE_TEXT = '0000000000';
const FALLBACK_CELL_WIDTH_PX = 6.6;
const FALLBACK_LINE_HEIGHT_PX = 14;

const FIELD_STYLE = {
  position: 'absolute',
  inset: 0,
  margin: 0,
  overflow: 'hidden',
  pointerEvents: 'none',
  whiteSpace: 'pre',
  fontFamily: 'var(--font-mono)',
  fontSize: '11px',
  lineHeight: '14px',
};

/** A new cell: a glyph with a chance of 9%, else a space. */
export function newCell(random: () => number = Math.random): string {
  return random() < GLYPH_CHANCE ? FIELD_GLYPHS[randomIndex(FIELD_GLYPHS.length, random())] : ' ';
}

/** The measured cell width and line height, or their fallbacks where unusable. */
export function usableCell(cellWidth: number, lineHeight: number): [number, number] {
  return [
    positiveOr(cellWidth, FALLBACK_CELL_WIDTH_PX),
    positiveOr(lineHeight, FALLBACK_LINE_HEIGHT_PX),
  ];
}

/** How many cells fit a parent of width x height, rounding both counts up. */
export function fieldGrid(width: number, height: number, cellWidth: number, lineHeight: number) {
  const [cw, lh] = usableCell(cellWidth, lineHeight);
  return {
    columns: max(0, ceil(width / cw)),
    rows: max(0, ceil(height / lh)),
  };
}

/** Cells redrawn per tick for a field of n cells. */
export function cellsPerTick(n: number): number {
  return n === 0 ? 0 : max(1, floor(n * REDRAWN_SHARE));
}

/**
 * A grid of cells, row after row. It remembers which rows a tick touched, so that
 * drawing rewrites only those.
 */
export class FieldGrid {
  private declare readonly cells: string[][];
  private readonly dirty = new Set<number>();
  // The cells ticks changed since the last drawing, as [row, column].
  private changed: [number, number][] = [];

  declare readonly columns: number;
  declare readonly rows: number;

  constructor(columns: number, rows: number, random: () => number = Math.random) {
    this.columns = columns;
    this.rows = rows;
    this.cells = Array.from({ length: rows }, () => Array.from({ length: columns }, () => newCell(random)));
  }

  get size(): number {
    return this.columns * this.rows;
  }

  /** Replaces a few cells chosen at random (the same one may come up twice). */
  tick(random: () => number = Math.random): void {
    const n = this.size;
    for (let k = cellsPerTick(n); k > 0; k--) {
      const cell = randomIndex(n, random());
      const row = floor(cell / this.columns);
      const column = cell % this.columns;
      const before = this.cells[row][column];
      this.cells[row][column] = newCell(random);
      this.dirty.add(row);
      // Most new cells are blanks where blanks were: nothing to draw for those.
      if (this.cells[row][column] !== before) this.changed.push([row, column]);
    }
  }

  /** The field's text: the rows joined by line feeds. */
  text(): string {
    return this.rowTexts().join('\n');
  }

  private rowTexts(): string[] {
    return this.cells.map((row) => row.join(''));
  }

  // A text node per row, each but the last ending in its line feed.
  private rowNodes(): Text[] {
    return this.cells.map((_, row) => document.createTextNode(this.rowText(row)));
  }

  // What the ticks changed so far is drawn.
  private markDrawn(): void {
    this.dirty.clear();
    this.changed = [];
  }

  /**
   * Draws the whole field into `element`, one block per row, each row's text
   * ending in the line feed that separates it from the next; the element's text
   * is so the rows joined by line feeds. Returns how to redraw what ticks change.
   */
  drawInto(element: HTMLElement): () => void {
    const nodes = this.rowNodes();
    element.replaceChildren(
      ...nodes.map((node) => {
        const line = newElement('span');
        line.style.display = 'block';
        line.append(node);
        return line;
      }),
    );
    this.markDrawn();
    // A changed cell relays out its own row rather than the whole field.
    return () => {
      for (const row of this.dirty) nodes[row].data = this.rowText(row);
      this.markDrawn();
    };
  }

  /**
   * Draws the whole field into `layer`, canvases a line tall that `element` shows, and keeps
   * the field's text in `element` for reading, never laid out or painted. Returns
   * how to redraw what ticks change: only the changed cells.
   */
  drawOnCanvas(element: HTMLElement, layer: GlyphLines, cellWidth: number, lineHeight: number): () => void {
    const nodes = this.rowNodes();
    const reading = newElement('span');
    reading.hidden = true;
    reading.append(...nodes);
    const box = boxOf(element);
    element.replaceChildren(reading);
    // The field's fade towards the centre is drawn with its glyphs rather than left
    // to a mask over the whole panel, which would be applied again at every repaint.
    element.dataset.drawn = 'canvas';
    const style = getComputedStyle(element);
    const metrics = { left: box.left, top: box.top, cellWidth, rowHeight: lineHeight, baseline: measureBaseline(element), font: canvasFont(style) };
    const mask = fieldMask(box.width, box.height);
    layer.resize(box.width, box.height, this.rows, devicePixelScale(), metrics, style.color, mask);
    element.append(...layer.lines.map((line) => line.canvas));
    // How many changed cells are still to be drawn: none once the canvases show
    // what the field's text says, which the window tests wait for.
    (element as FieldElement).cellsToDraw = () => layer.pending.length;
    const rows = this.rowTexts();
    layer.drawAll(rows);
    this.markDrawn();
    return () => {
      for (const row of this.dirty) {
        nodes[row].data = this.rowText(row);
        rows[row] = this.cells[row].join('');
      }
      // Cells wholly inside the fade's clear middle cannot be seen: not drawn either.
      layer.drawCells(
        rows,
        this.changed.filter(([row, column]) => !hiddenByMask(mask, column * cellWidth, row * lineHeight, cellWidth, lineHeight)),
      );
      this.markDrawn();
    };
  }

  private rowText(row: number): string {
    const text = this.cells[row].join('');
    return row < this.rows - 1 ? `${text}\n` : text;
  }
}

interface FieldElement extends HTMLElement {
  cellsToDraw?: () => number;
}

/**
 * The field's fade for a field of width x height, the style sheet's mask: the
 * ellipse "60% 55% at 50% 45%", clear out to 35% of its radii, opaque at its edge.
 */
export function fieldMask(width: number, height: number): FieldMask {
  return { centreX: 0.5 * width, centreY: 0.45 * height, radiusX: 0.6 * width, radiusY: 0.55 * height, clearTo: 0.35 };
}

/** Whether the box lies wholly where the fade leaves nothing visible. */
export function hiddenByMask(mask: FieldMask, left: number, top: number, width: number, height: number): boolean {
  return cellAlpha(mask, left, top, width, height) === 0;
}

/** A canvas to draw the field into, or null where the page cannot draw into one. */
function fieldLayer(): GlyphLines | null {
  try {
    const canvas = newElement('canvas');
    const context = canvas.getContext('2d');
    return context && typeof context.fillText === 'function' ? new GlyphLines() : null;
  } catch {
    return null;
  }
}

/** The width of one cell and the line height, as the field's own font draws them. */
function measureCell(el: HTMLElement): { cellWidth: number; rowHeight: number } {
  const probe = newElement('span');
  probe.textContent = PROBE_TEXT;
  probe.style.position = 'absolute';
  probe.style.visibility = 'hidden';
  probe.style.whiteSpace = 'pre';
  el.replaceChildren(probe);
  const cellWidth = boxOf(probe).width / PROBE_TEXT.length;
  const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
  return { cellWidth, rowHeight: lineHeight };
}

/**
 * The chat screen's background: a grid of dim glyphs over the whole of its parent,
 * a few of them redrawn every 140 ms. Every change of the parent's size lays out a
 * fresh field. It never takes pointer input.
 */
export function AmbientField() {
  const element = useRef<HTMLPreElement>(null);

  useLayoutEffect(() => {
    const el = element.current;
    const parent = el?.parentElement;
    if (!el || !parent) return;

    // Drawn into a canvas where the page can: a tick then repaints a few cells
    // instead of laying out rows of text.
    const layer = fieldLayer();
    let grid = new FieldGrid(0, 0);
    let cell: [number, number] = [FALLBACK_CELL_WIDTH_PX, FALLBACK_LINE_HEIGHT_PX];
    let redraw = () => {};
    const layOut = () => {
      const { cellWidth, rowHeight: lineHeight } = measureCell(el);
      const box = boxOf(parent);
      const { columns, rows } = fieldGrid(box.width, box.height, cellWidth, lineHeight);
      grid = new FieldGrid(columns, rows);
      cell = usableCell(cellWidth, lineHeight);
      redraw = layer ? grid.drawOnCanvas(el, layer, ...cell) : grid.drawInto(el);
    };
    layOut();

    const observer = new ResizeObserver(layOut);
    observer.observe(parent);
    // A new pixel ratio draws the same cells again, sharper or coarser.
    const stopWatching = layer ? watchPixelRatio(() => (redraw = grid.drawOnCanvas(el, layer, ...cell))) : () => {};
    if (prefersReducedMotion()) {
      return () => {
        observer.disconnect();
        stopWatching();
      };
    }

    const tick = () => {
      grid.tick();
      redraw();
    };
    const stop = everyWhileWatched(FIELD_TICK_MS, tick, undefined, FIELD_CALM_TICK_MS);
    return () => {
      stop();
      observer.disconnect();
      stopWatching();
    };
  }, []);

  return <pre class="ascii-field" aria-hidden style={FIELD_STYLE} ref={element} />;
}

