// The minimap's drawing as geometry: one short bar per row of the render plan, the lines in view
// as a translucent box, a mark per diagnostic, and the line a press at some height asks for.
// Pure apart from the painting functions, which draw on any 2D context.
import type { Diagnostic, RenderPlan } from "../lib/types";

/** Space above the first row, in px (and as much below the last one). */
export const MINIMAP_TOP = 6;
export const MAX_ROW_HEIGHT = 4;
export const MAX_BAR_LENGTH = 52;
export const DEFAULT_WIDTH = 64;
export const DEFAULT_HEIGHT = 400;
export const WARNING_COLOR = "#e6b450";

export interface MinimapViewport {
  first: number;
  visible: number;
}

export interface MinimapColors {
  text: string;
  accent: string;
  error: string;
}

export const FALLBACK_COLORS: MinimapColors = { text: "#8b93a9", accent: "#4c7dff", error: "#ff5c5c" };

/** The height of one row: at most 4 px, so that all rows fit between the margins. */
export function rowHeight(canvasHeight: number, rows: number): number {
  return Math.min(MAX_ROW_HEIGHT, (canvasHeight - 2 * MINIMAP_TOP) / Math.max(rows, 1));
}

export function rowTop(row: number, h: number): number {
  return MINIMAP_TOP + row * h;
}

/** The text of each row of a plan (its spans joined). */
export function planRowTexts(plan: RenderPlan): string[] {
  return plan.rows.map((r) => (r.spans.length === 1 ? r.spans[0].text : r.spans.map((s) => s.text).join("")));
}

/** Bars of all rows: per row, the bar's left edge and length (0 for a row of white space only). */
export interface Bars {
  x: Float64Array;
  w: Float64Array;
  /** The height of a row. */
  h: number;
  /** The height of every bar. */
  height: number;
}

export function barHeight(h: number): number {
  return Math.max(1, Math.min(0.7 * h, 2));
}

/** White space as String.prototype.trim counts it. */
function isSpace(c: number): boolean {
  return (
    c === 32 ||
    (c >= 9 && c <= 13) ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** Row i's bar: its white space at either end is counted, not cut off (no string is made per row). */
function setBar(bars: Bars, i: number, text: string): void {
  let a = 0;
  while (a < text.length && isSpace(text.charCodeAt(a))) a++;
  let b = text.length;
  while (b > a && isSpace(text.charCodeAt(b - 1))) b--;
  const length = Math.min(0.85 * (b - a), MAX_BAR_LENGTH);
  bars.x[i] = MINIMAP_TOP + a * 1.1;
  bars.w[i] = length > 0 ? length : 0;
}

/**
 * The bars of rows of height h. Given the bars of an earlier list of rows of the same length and
 * height, only the rows that differ from it are measured again.
 */
export function minimapBars(
  rowTexts: readonly string[],
  h: number,
  previous?: { bars: Bars; rowTexts: readonly string[] },
): Bars {
  const n = rowTexts.length;
  const old = previous && previous.bars.h === h && previous.rowTexts.length === n ? previous : null;
  const change = old ? changedRows(old.rowTexts, rowTexts) : { first: 0, end: n };
  if (old && !change) return old.bars;
  const bars: Bars = old
    ? { x: old.bars.x.slice(), w: old.bars.w.slice(), h, height: old.bars.height }
    : { x: new Float64Array(n), w: new Float64Array(n), h, height: barHeight(h) };
  for (let i = change!.first; i < change!.end; i++) setBar(bars, i, rowTexts[i]);
  return bars;
}

/** The box of the lines in view, or null when no viewport is known. */
export function viewBox(
  viewport: MinimapViewport | null,
  rows: number,
  h: number,
): { top: number; height: number } | null {
  if (!viewport || !(viewport.visible > 0)) return null;
  const top = rowTop(viewport.first, h);
  const bottom = rowTop(Math.min(viewport.first + viewport.visible, rows), h);
  return { top, height: Math.max(6, bottom - top) };
}

/**
 * The line a press at `y` (relative to the canvas's top) asks for: the row under the pointer,
 * moved up by half the view so that the pointer lands in its middle; never below 0 and not
 * clamped to the text (the editor clamps it).
 */
export function scrubLine(y: number, canvasHeight: number, rows: number, viewport: MinimapViewport | null): number {
  const h = rowHeight(canvasHeight, rows);
  if (!(h > 0)) return 0;
  const row = Math.max(0, Math.round((y - MINIMAP_TOP) / h));
  const target = viewport ? row - Math.floor(viewport.visible / 2) : row;
  return Math.max(0, target);
}

/** The subset of a 2D context that the minimap draws with. */
export interface MinimapContext {
  fillStyle: unknown;
  globalAlpha: number;
  clearRect(x: number, y: number, w: number, h: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  drawImage(image: CanvasImageSource, x: number, y: number): void;
}

/**
 * The rows first..end-1 outside of which two lists of row texts of the same length agree; null
 * when they agree everywhere. Lists of different lengths change every row's height: the caller
 * paints them whole.
 */
export function changedRows(
  before: readonly string[],
  after: readonly string[],
): { first: number; end: number } | null {
  const n = after.length;
  if (before.length !== n) return { first: 0, end: n };
  let first = 0;
  while (first < n && before[first] === after[first]) first++;
  if (first === n) return null;
  let end = n;
  while (end > first && before[end - 1] === after[end - 1]) end--;
  return { first, end };
}

/** The whole pixel rows [top, bottom) that the bars of rows first..end-1 (end > first) reach into. */
export function rowsBand(first: number, end: number, h: number): { top: number; bottom: number } {
  return { top: Math.floor(rowTop(first, h)), bottom: Math.ceil(rowTop(end - 1, h) + barHeight(h)) };
}

/**
 * Paints again the pixel rows [top, bottom) of a picture made by `paintBars`: they are cleared
 * and every bar reaching into them is drawn again, in order, cut to them (a clip would blend the
 * edges a little differently). The picture is then the one `paintBars` would make of `bars`
 * whole, when only rows inside the band changed.
 */
export function repaintBarsBand(
  ctx: MinimapContext,
  bars: Bars,
  color: string,
  width: number,
  top: number,
  bottom: number,
): void {
  ctx.clearRect(0, top, width, bottom - top);
  ctx.globalAlpha = BAR_OPACITY;
  ctx.fillStyle = color;
  const n = bars.w.length;
  const h = bars.h;
  const from = h > 0 ? Math.max(0, Math.floor((top - MINIMAP_TOP - bars.height) / h)) : 0;
  const to = h > 0 ? Math.min(n - 1, Math.ceil((bottom - MINIMAP_TOP) / h)) : n - 1;
  for (let i = from; i <= to; i++) {
    if (!(bars.w[i] > 0)) continue;
    const y = rowTop(i, bars.h);
    const end = y + bars.height;
    if (y < bottom && end > top)
      ctx.fillRect(bars.x[i], Math.max(y, top), bars.w[i], Math.min(end, bottom) - Math.max(y, top));
  }
  ctx.globalAlpha = 1;
}

/** Draws the bars in the text colour at 0.35 opacity (alone, so they can be kept as a layer). */
export function paintBars(ctx: MinimapContext, bars: Bars, color: string): void {
  ctx.globalAlpha = BAR_OPACITY;
  ctx.fillStyle = color;
  for (let i = 0; i < bars.w.length; i++)
    if (bars.w[i] > 0) ctx.fillRect(bars.x[i], rowTop(i, bars.h), bars.w[i], bars.height);
  ctx.globalAlpha = 1;
}

/** The opacity the bars are drawn with. */
export const BAR_OPACITY = 0.35;

/** Whether rows are thinner than a pixel, so that many rows share each pixel row. */
export function rowsSharePixels(h: number): boolean {
  return h < 1;
}

/**
 * The opacity of each pixel of the pixel rows [top, bottom) (row by row, `width` to a row) of the
 * picture `paintBars` makes when bars of one colour pile up: a bar covering a part of a pixel adds
 * one more layer of `opacity` times that part, so the pixel's opacity is 1 - Π(1 - opacity × part).
 * Each bar touches a pixel row or two, its two end pixels on their own and the pixels between as a
 * run, so the work follows the number of rows and of pixels, not the lengths of the bars.
 */
export function barsOpacity(
  bars: Bars,
  width: number,
  top: number,
  bottom: number,
  opacity = BAR_OPACITY,
): Float32Array {
  const rows = Math.max(0, bottom - top);
  // Per pixel, the sum of log(1 - opacity × part): runs go in as differences, end pixels directly.
  const runs = new Float64Array(rows * (width + 1));
  const single = new Float64Array(rows * width);
  const n = bars.w.length;
  const h = bars.h;
  const from = h > 0 ? Math.max(0, Math.floor((top - MINIMAP_TOP - bars.height) / h)) : 0;
  const to = h > 0 ? Math.min(n - 1, Math.ceil((bottom - MINIMAP_TOP) / h)) : n - 1;
  for (let i = from; i <= to; i++) {
    const x0 = Math.max(0, bars.x[i]);
    const x1 = Math.min(width, bars.x[i] + bars.w[i]);
    if (!(bars.w[i] > 0) || !(x1 > x0)) continue;
    const y0 = rowTop(i, h);
    const y1 = y0 + bars.height;
    const c0 = Math.floor(x0);
    const c1 = Math.ceil(x1) - 1;
    for (let py = Math.max(top, Math.floor(y0)); py < Math.min(bottom, Math.ceil(y1)); py++) {
      const part = Math.min(y1, py + 1) - Math.max(y0, py);
      if (!(part > 0)) continue;
      const r = py - top;
      const at = r * width;
      if (c0 === c1) {
        single[at + c0] += Math.log1p(-opacity * part * (x1 - x0));
        continue;
      }
      single[at + c0] += Math.log1p(-opacity * part * (c0 + 1 - x0));
      single[at + c1] += Math.log1p(-opacity * part * (x1 - c1));
      if (c1 > c0 + 1) {
        const full = Math.log1p(-opacity * part);
        runs[r * (width + 1) + c0 + 1] += full;
        runs[r * (width + 1) + c1] -= full;
      }
    }
  }
  const out = new Float32Array(rows * width);
  for (let r = 0; r < rows; r++) {
    let run = 0;
    for (let c = 0; c < width; c++) {
      run += runs[r * (width + 1) + c];
      const sum = run + single[r * width + c];
      out[r * width + c] = sum < 0 ? -Math.expm1(sum) : 0;
    }
  }
  return out;
}

/** A colour as a 2D context answers it back (`#rrggbb` or `rgba(r, g, b, a)`), or null. */
export function parseCanvasColor(s: string): { r: number; g: number; b: number; a: number } | null {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(s.trim());
  if (hex) return { r: parseInt(hex[1], 16), g: parseInt(hex[2], 16), b: parseInt(hex[3], 16), a: 1 };
  const fn = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(s.trim());
  if (!fn) return null;
  return { r: Number(fn[1]), g: Number(fn[2]), b: Number(fn[3]), a: fn[4] === undefined ? 1 : Number(fn[4]) };
}

/** A 2D context that can also write pixels. */
export interface PixelContext extends MinimapContext {
  createImageData(width: number, height: number): ImageData;
  putImageData(image: ImageData, x: number, y: number): void;
}

/**
 * Paints the pixel rows [top, bottom) of the bars' picture as `paintBars` (or, for a band,
 * `repaintBarsBand`) would, the band replaced: rows of a pixel or more bar by bar, thinner rows
 * (many to a pixel row) as one image of their piled-up opacity, which a canvas writes at once
 * instead of compositing a translucent rectangle per row.
 */
export function paintBarsBand(
  ctx: PixelContext,
  bars: Bars,
  color: string,
  width: number,
  top: number,
  bottom: number,
): void {
  if (!rowsSharePixels(bars.h) || !(bottom > top) || !(width > 0)) {
    repaintBarsBand(ctx, bars, color, width, top, bottom);
    return;
  }
  ctx.fillStyle = color;
  const rgba = parseCanvasColor(String(ctx.fillStyle));
  if (!rgba) {
    repaintBarsBand(ctx, bars, color, width, top, bottom);
    return;
  }
  const alpha = barsOpacity(bars, width, top, bottom, BAR_OPACITY * rgba.a);
  const image = ctx.createImageData(width, bottom - top);
  const data = image.data;
  for (let p = 0; p < alpha.length; p++) {
    if (!(alpha[p] > 0)) continue;
    data[4 * p] = rgba.r;
    data[4 * p + 1] = rgba.g;
    data[4 * p + 2] = rgba.b;
    data[4 * p + 3] = Math.round(alpha[p] * 255);
  }
  ctx.putImageData(image, 0, top);
}

export interface MinimapScene {
  width: number;
  height: number;
  rows: number;
  viewport: MinimapViewport | null;
  diagnostics: readonly Diagnostic[];
  bars: Bars;
  colors: MinimapColors;
}

/**
 * Paints the whole minimap: cleared, then the view box, then the bars (from `barsLayer`, a
 * picture of exactly `paintBars`, when given), then the diagnostics at full opacity.
 */
export function paintMinimap(ctx: MinimapContext, scene: MinimapScene, barsLayer?: CanvasImageSource | null): void {
  const { width, height, rows, colors } = scene;
  const h = rowHeight(height, rows);
  ctx.clearRect(0, 0, width, height);
  ctx.globalAlpha = 1;
  const box = viewBox(scene.viewport, rows, h);
  if (box) {
    ctx.fillStyle = colors.accent;
    ctx.globalAlpha = 0.24;
    ctx.fillRect(0, box.top, width, box.height);
    ctx.globalAlpha = 0.85;
    ctx.fillRect(0, box.top, width, 1.5);
    ctx.fillRect(0, box.top + box.height - 1.5, width, 1.5);
    ctx.globalAlpha = 1;
  }
  if (barsLayer) ctx.drawImage(barsLayer, 0, 0);
  else paintBars(ctx, scene.bars, colors.text);
  const markH = Math.max(2, h);
  for (const d of scene.diagnostics) {
    ctx.fillStyle = d.severity === "warning" ? WARNING_COLOR : colors.error;
    ctx.fillRect(0, rowTop(d.line, h), 4, markH);
  }
}
