// The emblem's shimmer drawn into a canvas: the glyphs, cached in a layer of their
// own, are copied and then dimmed by the same band the style sheet's `sweep` moves
// across text: a 115deg gradient three times the emblem's width, dim at 0-32% and
// 68-100%, full white at 50%, slid from its right third to its left third once per
// cycle. Only the band moves per frame; the glyphs are drawn when they change.
import { canvasFont, devicePixelScale, drawInFrame, GlyphLayer, type GlyphMetrics, measureBaseline, repaintsLargeBox, sizeCanvas, watchPixelRatio } from './GlyphCanvas';
import { abs, floor, max } from './math';
import { boxOf, clockNow, newElement } from './dom';

// One crossing of the band while idle, and while thinking.
export const SWEEP_MS = 4200;
export const SWEEP_THINKING_MS = 1400;
// Each cycle starts this far into the crossing.
export const SWEEP_LEAD_MS = 900;
const ANGLE = (115 * Math.PI) / 180;
// Ticks further apart than this mean the emblem was held still (nobody watched):
// the band goes on from where it stood instead of jumping to where time has got.
const HELD_AFTER_MS = 250;

/** Share of the crossing done `elapsed` ms after the shimmer started, for a cycle of `period` ms. */
export function sweepProgress(elapsed: number, period: number): number {
  const cycles = (elapsed + SWEEP_LEAD_MS) / period;
  return cycles - floor(cycles);
}

/**
 * The gradient line of the band for an element `width` x `height` at sweep progress
 * `progress`: the background box (three widths wide) slides from x = -2 width to 0,
 * and a 115deg gradient over a box runs through its centre over |w sin a| + |h cos a|.
 */
export function bandLine(width: number, height: number, progress: number): [number, number, number, number] {
  const boxWidth = 3 * width;
  const boxLeft = -2 * width * (1 - progress);
  const dx = Math.sin(ANGLE);
  const dy = -Math.cos(ANGLE);
  const half = (abs(boxWidth * dx) + abs(height * dy)) / 2;
  const cx = boxLeft + boxWidth / 2;
  const cy = height / 2;
  return [cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half];
}

/**
 * Draws the emblem of `element` (rows of monospaced glyphs) into a canvas inside
 * it, with the shimmer. The element keeps its text for reading, in a part that is
 * never laid out or painted; the canvas takes the text's place and size.
 */
export class EmblemCanvas {
  private declare readonly rows: string[];
  private readonly rowStarts: number[] = [];
  private declare readonly rowOf: Uint16Array;
  // The longest row's length.
  private declare readonly columns: number;
  private declare readonly text: Text;
  private declare readonly canvas: HTMLCanvasElement;
  private declare readonly view: CanvasRenderingContext2D;
  private declare readonly glyphs: GlyphLayer;
  private declare readonly stopWatching: () => void;
  private declare readonly observer: ResizeObserver;
  // How long the band has moved, and when it last moved.
  private swept = 0;
  private declare movedAt: number;
  private width = 0;
  private height = 0;
  private scale = 1;
  private stopped = false;

  /** An emblem canvas for `element`, or null where the page cannot draw into a canvas. */
  static create(element: HTMLElement, rows: readonly string[]): EmblemCanvas | null {
    if (typeof ResizeObserver !== 'function') return null;
    let view: CanvasRenderingContext2D | null = null;
    let layer: CanvasRenderingContext2D | null = null;
    const canvas = newElement('canvas');
    const glyphs = newElement('canvas');
    try {
      view = canvas.getContext('2d');
      layer = glyphs.getContext('2d');
    } catch {
      return null;
    }
    if (!view || !layer || typeof view.createLinearGradient !== 'function') return null;
    return new EmblemCanvas(element, rows, canvas, view, new GlyphLayer(glyphs));
  }

  private constructor(
    private readonly element: HTMLElement,
    rows: readonly string[],
    canvas: HTMLCanvasElement,
    view: CanvasRenderingContext2D,
    glyphs: GlyphLayer,
  ) {
    this.rows = [...rows];
    this.canvas = canvas;
    this.view = view;
    this.glyphs = glyphs;
    this.movedAt = clockNow();
    let start = 0;
    this.rowOf = new Uint16Array(rows.join('\n').length + 1);
    rows.forEach((row, r) => {
      this.rowStarts.push(start);
      this.rowOf.fill(r, start, start + row.length + 1);
      start += row.length + 1;
    });
    const reading = newElement('span');
    reading.hidden = true;
    this.text = document.createTextNode(rows.join('\n'));
    reading.append(this.text);
    // As wide as the longest row and as tall as the rows, in the element's own
    // font and line height: it follows every change of either.
    this.columns = max(...rows.map((row) => row.length));
    canvas.style.width = `${this.columns}ch`;
    canvas.style.height = `${rows.length}lh`;
    element.replaceChildren(reading, canvas);
    element.dataset.drawn = 'canvas';
    this.observer = new ResizeObserver(() => this.layOut());
    this.observer.observe(canvas);
    this.stopWatching = watchPixelRatio(() => this.layOut());
    this.layOut();
  }

  /** Draws the glyphs again at the canvas's rendered size and the device pixel ratio. */
  private layOut() {
    const box = boxOf(this.canvas);
    const style = getComputedStyle(this.element);
    this.width = box.width;
    this.height = box.height;
    this.scale = devicePixelScale();
    const metrics: GlyphMetrics = {
      left: box.left,
      top: box.top,
      cellWidth: box.width / this.columns,
      rowHeight: box.height / this.rows.length,
      baseline: measureBaseline(this.element),
      font: canvasFont(style),
    };
    sizeCanvas(this.canvas, box.width, box.height, this.scale);
    // White glyphs: the band then takes away what its dim parts leave out.
    this.glyphs.resize(box.width, box.height, this.scale, metrics, '#fff');
    this.glyphs.drawAll(this.rows);
    this.draw();
  }

  /** Shows `text` (the emblem with some cells changed); `cells` are the indices that changed. */
  show(text: string, cells: readonly number[]): void {
    this.text.data = text;
    if (cells.length === 0) return;
    const touched = new Map<number, [number, number]>();
    for (const i of cells) {
      const r = this.rowOf[i];
      const col = i - this.rowStarts[r];
      this.rows[r] = text.slice(this.rowStarts[r], this.rowStarts[r] + this.rows[r].length);
      touched.set(i, [r, col]);
    }
    this.glyphs.drawCells(this.rows, touched.values());
  }

  /** Moves the band on to `now` and draws the glyphs under it in the engine's next frame. */
  drawInNextFrame(now = clockNow()): void {
    const step = now - this.movedAt;
    if (step > 0 && step <= HELD_AFTER_MS) this.swept += step;
    this.movedAt = max(this.movedAt, now);
    drawInFrame(this.drawDue, true);
  }

  private drawDue = () => {
    if (!this.stopped) this.draw();
  };

  /**
   * Draws the current glyphs under the band where it stands: the white glyphs,
   * then the band's inverse taken out of them (destination-out), which leaves each
   * glyph as opaque as the band is there. Both draw source-over or destination-out,
   * which the engine repaints as the box drawn; source-in or copy would make it
   * composite and repaint the whole canvas through a layer of its own.
   */
  draw(): void {
    const v = this.view;
    const style = getComputedStyle(this.element);
    const parsed = Number.parseFloat(style.getPropertyValue('--logo-dim'));
    const dim = Number.isFinite(parsed) ? parsed : 1;
    const breathing = this.element.classList.contains('breathe');
    const period = this.element.classList.contains('head-thinking') ? SWEEP_THINKING_MS : SWEEP_MS;
    // Without `breathe` the band rests at its start: every stop is white, as the dim is 1.
    const progress = breathing ? sweepProgress(this.swept, period) : 0;
    repaintsLargeBox();
    v.setTransform(1, 0, 0, 1, 0, 0);
    v.globalCompositeOperation = 'source-over';
    v.clearRect(0, 0, this.canvas.width, this.canvas.height);
    v.drawImage(this.glyphs.canvas, 0, 0);
    if (dim >= 1) return;
    v.globalCompositeOperation = 'destination-out';
    v.setTransform(this.scale, 0, 0, this.scale, 0, 0);
    const taken = `rgba(0, 0, 0, ${1 - dim})`;
    const band = v.createLinearGradient(...bandLine(this.width, this.height, progress));
    band.addColorStop(0, taken);
    band.addColorStop(0.32, taken);
    band.addColorStop(0.5, 'rgba(0, 0, 0, 0)');
    band.addColorStop(0.68, taken);
    band.addColorStop(1, taken);
    v.fillStyle = band;
    v.fillRect(0, 0, this.width, this.height);
    v.globalCompositeOperation = 'source-over';
  }

  /** Gives the element back its plain text. */
  stop(): void {
    this.stopped = true;
    this.observer.disconnect();
    this.stopWatching();
    delete this.element.dataset.drawn;
    this.element.replaceChildren(this.text.data);
  }
}
