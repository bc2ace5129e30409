// Screen layout arithmetic of the editor: soft-wrap rows, the render window, positions and the
// segments the drawn layers are made of.
//
// The text area and the layers wrap with `white-space: break-spaces` and `line-break: anywhere`,
// so a row breaks before the first character that does not fit, whatever that character is, and
// a tab advances to the next multiple of TAB_SIZE columns counted from the start of its row (a tab
// that would pass the row's width moves to the next row). The functions below model exactly that.
import { isHighSurrogate, isLowSurrogate } from "../lib/surrogates";
import { changedRange, insidePair, lineOfOffset } from "./text";
import type { InputChange } from "./textWindow";
import type { Utf16Column } from "../lib/units";

export const TAB_SIZE = 4;
export const MIN_COLUMNS = 4;
export const OVERSCAN = 20;

/**
 * Widths measured in the editor's font, in columns (one column: the width of "0"), of the
 * characters that are not plain ASCII: wide CJK characters take about two, an emoji sequence is
 * one cluster of its own width. Without a model every code unit takes one column.
 */
export interface WidthModel {
  /** Width of one grapheme cluster that is not a single ASCII character. */
  of(cluster: string): number;
}

const NON_ASCII = /[^\x00-\x7f]/;
/** Characters that join with their neighbours into one cluster: marks, joiners, selectors, pairs. */
const JOINING = /[\p{M}\u200d\ufe0e\ufe0f\ud800-\udfff]/u;
let segmenter: Intl.Segmenter | undefined;

/**
 * Per code unit of a line: its width in columns when it starts a cluster, -1 for the rest of a
 * cluster; null when every unit takes one column (ASCII, or no width model).
 */
export function cellsOf(line: string, widths: WidthModel | undefined): Float32Array | null {
  if (!widths || !NON_ASCII.test(line)) return null;
  const cells = new Float32Array(line.length);
  const put = (at: number, cluster: string) => {
    cells[at] = cluster.length === 1 && cluster.charCodeAt(0) < 0x80 ? 1 : widths.of(cluster);
    for (let k = 1; k < cluster.length; k++) cells[at + k] = -1;
  };
  if (JOINING.test(line)) {
    segmenter ??= new Intl.Segmenter(undefined, { granularity: "grapheme" });
    for (const { segment, index } of segmenter.segment(line)) put(index, segment);
  } else {
    for (let i = 0; i < line.length; i++) put(i, line[i]);
  }
  return cells;
}

/** Width in columns of the code unit at i when it starts at column col (0 inside a cluster). */
function unitWidth(line: string, i: number, col: number, cells: Float32Array | null): number {
  const c = line.charCodeAt(i);
  if (c === 9) return TAB_SIZE - (col % TAB_SIZE);
  if (cells) return cells[i] < 0 ? 0 : cells[i];
  if (isLowSurrogate(c) && i > 0 && isHighSurrogate(line.charCodeAt(i - 1))) return 0;
  return 1;
}

/** Offsets (within the line) where each screen row of the line starts; [0] for one row. */
export function rowStartsInLine(line: string, columns: number, widths?: WidthModel): number[] {
  if (columns <= 0) return [0];
  const w = Math.max(MIN_COLUMNS, columns);
  const cells = cellsOf(line, widths);
  if (!cells) {
    if (line.length * TAB_SIZE <= w) return [0];
    if (line.length <= w && line.indexOf("\t") === -1) return [0];
  }
  const starts = [0];
  let col = 0;
  for (let i = 0; i < line.length; i++) {
    let cw = unitWidth(line, i, col, cells);
    if (cw > 0 && col + cw > w && col > 0) {
      starts.push(i);
      col = 0;
      cw = unitWidth(line, i, 0, cells);
    }
    col += cw;
  }
  return starts;
}

/** Number of screen rows of one line at a column count (0 = wrap off). */
export function wrappedRowCount(line: string, columns: number, widths?: WidthModel): number {
  return rowStartsInLine(line, columns, widths).length;
}

/** Screen column reached at offset `upTo` of the line, walking from `from` (a row start) at column 0. */
export function visualColumn(line: string, from: number, upTo: number, widths?: WidthModel): number {
  const cells = cellsOf(line, widths);
  let col = 0;
  for (let i = from; i < upTo && i < line.length; i++) col += unitWidth(line, i, col, cells);
  return col;
}

export interface Layout {
  lines: string[];
  /** Offset of each line's start, plus one entry past the end (length + 1). */
  starts: number[];
  columns: number;
  /** Row prefix table R (R[0] = 0, R[i + 1] = R[i] + rows of line i); null while wrap is off. */
  rows: Int32Array | null;
  widths?: WidthModel;
}

export function makeLayout(lines: string[], columns: number, previous?: Layout, widths?: WidthModel): Layout {
  const starts = new Array<number>(lines.length + 1);
  let off = 0;
  for (let i = 0; i < lines.length; i++) {
    starts[i] = off;
    off += lines[i].length + 1;
  }
  starts[lines.length] = off;
  let rows: Int32Array | null = null;
  if (columns > 0) {
    rows = new Int32Array(lines.length + 1);
    const prev =
      previous && previous.columns === columns && previous.widths === widths && previous.rows ? previous : null;
    for (let i = 0; i < lines.length; i++) {
      const line = lines[i];
      let n: number;
      if (prev && i < prev.lines.length && prev.lines[i] === line) n = prev.rows![i + 1] - prev.rows![i];
      else n = wrappedRowCount(line, columns, widths);
      rows[i + 1] = rows[i] + n;
    }
  }
  return { lines, starts, columns, rows, widths };
}

/**
 * The layout of `text`, which was `prevText` when `prev` was made: only the lines an edit touched
 * are split and wrapped again; the other lines keep their strings and row counts, their starts
 * and rows shifted past the edit. `prev` is used up: when the edit keeps the number of lines (most
 * keys), its arrays are updated in place and become the result's, since a long document's arrays
 * take megabytes that would otherwise be copied into fresh memory on every key.
 */
export function layoutAfterChange(
  prev: Layout | undefined,
  prevText: string | undefined,
  text: string,
  columns: number,
  widths?: WidthModel,
  input?: InputChange | null,
): Layout {
  if (!prev || prevText === undefined) return makeLayout(text.split("\n"), columns, undefined, widths);
  const sameWrap = prev.columns === columns && prev.widths === widths;
  // An input in the text area tells its change and holds the changed lines: the texts, possibly
  // strings of joined parts, need not be read (the first read of such a string copies it whole).
  const told = input && input.before === prevText && input.after === text ? input : null;
  const change = told ?? changedRange(prevText, text);
  if (!change) return sameWrap ? prev : makeLayout(prev.lines, columns, prev, widths);
  const a = lineOfOffset(prev.starts, change.from);
  const b = lineOfOffset(prev.starts, change.oldEnd);
  const from = prev.starts[a];
  const delta = text.length - prevText.length;
  const midEnd = prev.starts[b + 1] - 1 + delta;
  const inArea = told !== null && from >= told.areaStart && midEnd <= told.areaStart + told.area.length;
  const mid = (
    inArea ? told.area.slice(from - told.areaStart, midEnd - told.areaStart) : text.slice(from, midEnd)
  ).split("\n");
  const oldCount = prev.lines.length;
  if (mid.length === b - a + 1 && (columns <= 0 || (sameWrap && prev.rows))) {
    const { lines, starts } = prev;
    let off = from;
    for (let k = 0; k < mid.length; k++) {
      lines[a + k] = mid[k];
      starts[a + k] = off;
      off += mid[k].length + 1;
    }
    if (delta !== 0) for (let i = b + 1; i <= oldCount; i++) starts[i] += delta;
    if (columns <= 0) return { lines, starts, columns, rows: null, widths };
    const rows = prev.rows!;
    const oldEnd = rows[b + 1];
    for (let k = 0; k < mid.length; k++) rows[a + k + 1] = rows[a + k] + wrappedRowCount(mid[k], columns, widths);
    const rowShift = rows[b + 1] - oldEnd;
    if (rowShift !== 0) for (let i = b + 2; i <= oldCount; i++) rows[i] += rowShift;
    return { lines, starts, columns, rows, widths };
  }
  const after = oldCount - (b + 1);
  const count = a + mid.length + after;
  const lines = new Array<string>(count);
  const starts = new Array<number>(count + 1);
  for (let i = 0; i < a; i++) {
    lines[i] = prev.lines[i];
    starts[i] = prev.starts[i];
  }
  let off = from;
  for (let k = 0; k < mid.length; k++) {
    lines[a + k] = mid[k];
    starts[a + k] = off;
    off += mid[k].length + 1;
  }
  const shift = a + mid.length - (b + 1);
  for (let i = b + 1; i <= oldCount; i++) {
    if (i < oldCount) lines[i + shift] = prev.lines[i];
    starts[i + shift] = prev.starts[i] + delta;
  }
  if (columns <= 0) return { lines, starts, columns, rows: null, widths };
  if (!sameWrap || !prev.rows) return makeLayout(lines, columns, undefined, widths);
  const rows = new Int32Array(count + 1);
  rows.set(prev.rows.subarray(0, a + 1));
  for (let k = 0; k < mid.length; k++) rows[a + k + 1] = rows[a + k] + wrappedRowCount(mid[k], columns, widths);
  const rowShift = rows[a + mid.length] - prev.rows[b + 1];
  for (let i = b + 1; i < oldCount; i++) rows[i + shift + 1] = prev.rows[i + 1] + rowShift;
  return { lines, starts, columns, rows, widths };
}

/**
 * As `snapOffset` over the layout's text, read from its lines: the text, possibly a string of
 * joined parts, is not read (its first read copies it whole).
 */
export function snapInLayout(layout: Layout, offset: number): number {
  const last = layout.lines.length - 1;
  const q = Math.max(0, Math.min(layout.starts[last] + layout.lines[last].length, Math.floor(offset)));
  const line = lineOfOffset(layout.starts, q);
  return insidePair(layout.lines[line], q - layout.starts[line]) ? q - 1 : q;
}

export function totalRows(layout: Layout): number {
  return layout.rows ? layout.rows[layout.lines.length] : layout.lines.length;
}

export function rowOfLine(layout: Layout, line: number): number {
  const l = Math.max(0, Math.min(layout.lines.length - 1, line));
  return layout.rows ? layout.rows[l] : l;
}

export function lineOfRow(layout: Layout, row: number): number {
  const last = layout.lines.length - 1;
  if (!layout.rows) return Math.max(0, Math.min(last, row));
  const r = layout.rows;
  let lo = 0;
  let hi = last;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (r[mid] <= row) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Screen row and column of an offset; the column counts tab stops. */
export function positionOf(layout: Layout, offset: number): { row: number; column: number } {
  const last = layout.starts[layout.lines.length] - 1;
  const p = Math.max(0, Math.min(last, offset));
  const line = lineOfOffset(layout.starts, p);
  const text = layout.lines[line];
  const inLine = p - layout.starts[line];
  const rs = rowStartsInLine(text, layout.columns, layout.widths);
  let k = 0;
  while (k + 1 < rs.length && rs[k + 1] <= inLine) k++;
  return { row: rowOfLine(layout, line) + k, column: visualColumn(text, rs[k], inLine, layout.widths) };
}

export function wrappedPosition(
  text: string,
  columns: number,
  offset: number,
  widths?: WidthModel,
): { row: number; column: number } {
  return positionOf(makeLayout(text.split("\n"), columns, undefined, widths), offset);
}

/** The offset nearest to a screen point given in rows and (fractional) columns. */
export function offsetAtCell(layout: Layout, row: number, column: number): number {
  const total = totalRows(layout);
  const r = Math.max(0, Math.min(total - 1, Math.floor(row)));
  const line = lineOfRow(layout, r);
  const text = layout.lines[line];
  const rs = rowStartsInLine(text, layout.columns, layout.widths);
  const k = Math.min(rs.length - 1, r - rowOfLine(layout, line));
  const from = rs[k];
  const to = k + 1 < rs.length ? rs[k + 1] : text.length;
  const cells = cellsOf(text, layout.widths);
  let col = 0;
  let i = from;
  while (i < to) {
    let j = i + 1;
    if (cells) while (j < to && cells[j] < 0) j++;
    else if (j < to && isHighSurrogate(text.charCodeAt(i)) && isLowSurrogate(text.charCodeAt(j))) j++;
    const w = unitWidth(text, i, col, cells);
    if (column < col + w / 2) break;
    col += w;
    i = j;
  }
  return layout.starts[line] + i;
}

export interface RenderWindow {
  firstLine: number;
  lastLine: number;
  /** Rows above the first drawn line and below the last. */
  rowsAbove: number;
  rowsBelow: number;
}

/** The lines drawn for a window of rows {first, count}, with OVERSCAN rows either side. */
export function renderWindow(layout: Layout, first: number, count: number): RenderWindow {
  const n = layout.lines.length;
  const from = Math.max(0, first - OVERSCAN);
  const to = first + count + OVERSCAN;
  if (!layout.rows) {
    const firstLine = Math.min(from, Math.max(0, n - 1));
    const lastLine = Math.max(firstLine, Math.min(n - 1, to));
    return { firstLine, lastLine, rowsAbove: firstLine, rowsBelow: Math.max(0, n - 1 - lastLine) };
  }
  const r = layout.rows;
  const firstLine = Math.min(lineOfRow(layout, from), n - 1);
  let j = firstLine;
  while (j < n && r[j] < to) j++;
  const lastLine = Math.min(Math.max(firstLine, j - 1), n - 1);
  return { firstLine, lastLine, rowsAbove: r[firstLine], rowsBelow: r[n] - r[lastLine + 1] };
}

// ---- layer segments ---------------------------------------------------------------------------

export interface Segment {
  text: string;
  cls: string;
}

export interface Range {
  s: number;
  e: number;
}

export interface DiagnosticLike {
  line: number;
  start_col: Utf16Column;
  end_col: Utf16Column;
}

export function groupDiagnostics(diags: readonly DiagnosticLike[]): Map<number, Range[]> {
  const map = new Map<number, Range[]>();
  for (const d of diags) {
    let list = map.get(d.line);
    if (!list) map.set(d.line, (list = []));
    list.push({ s: d.start_col, e: d.end_col });
  }
  for (const list of map.values()) list.sort((a, b) => a.s - b.s);
  return map;
}

/** A line's text cut into plain and "diag-err" segments; an empty range underlines one blank. */
export function diagnosticSegments(line: string, ranges: readonly Range[]): Segment[] {
  const out: Segment[] = [];
  const len = line.length;
  let j = 0;
  for (const r of ranges) {
    const a = Math.max(j, Math.min(r.s, len));
    const b = Math.max(a, Math.min(r.e, len));
    if (a > j) out.push({ text: line.slice(j, a), cls: "" });
    out.push({ text: a === b ? " " : line.slice(a, b), cls: "diag-err" });
    j = b;
  }
  if (j < len) out.push({ text: line.slice(j), cls: "" });
  return out;
}

export interface MatchRange {
  start: number;
  end: number;
}

/** Index of the first range (sorted by start, non-overlapping) that ends at or after `offset`. */
function firstEndingAtOrAfter<T>(list: readonly T[], offset: number, end: (t: T) => number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (end(list[mid]) < offset) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Find-match segments of the line lineStart..lineStart + line.length. */
export function matchSegments(
  line: string,
  lineStart: number,
  matches: readonly MatchRange[],
  active: number,
): Segment[] {
  const lineEnd = lineStart + line.length;
  const out: Segment[] = [];
  let j = 0;
  for (let k = firstEndingAtOrAfter(matches, lineStart, (m) => m.end); k < matches.length; k++) {
    const m = matches[k];
    if (m.start > lineEnd) break;
    const a = Math.max(j, m.start - lineStart);
    const b = Math.min(line.length, m.end - lineStart);
    if (b <= a) continue;
    if (a > j) out.push({ text: line.slice(j, a), cls: "" });
    out.push({ text: line.slice(a, b), cls: k === active ? "m-active" : "m" });
    j = b;
  }
  if (j < line.length) out.push({ text: line.slice(j), cls: "" });
  return out;
}

export interface SortedCursor {
  start: number;
  end: number;
  /** The largest end among this entry and the entries before it. */
  maxEnd: number;
}

/** Cursor entries ordered by start (the list itself is left as it is). */
export function sortCursors(list: readonly { anchor: number; head: number }[]): SortedCursor[] {
  const out = list
    .map((c) => ({ start: Math.min(c.anchor, c.head), end: Math.max(c.anchor, c.head), maxEnd: 0 }))
    .sort((a, b) => a.start - b.start);
  let m = -1;
  for (const c of out) c.maxEnd = m = Math.max(m, c.end);
  return out;
}

/** Multi-cursor segments of one line: carets as empty "mc-caret" boxes, selections as "mc-sel". */
export function cursorSegments(line: string, lineStart: number, sorted: readonly SortedCursor[]): Segment[] {
  const lineEnd = lineStart + line.length;
  const out: Segment[] = [];
  let j = 0;
  let k = firstEndingAtOrAfter(sorted, lineStart, (c) => c.start);
  while (k > 0 && sorted[k - 1].maxEnd >= lineStart) k--;
  for (; k < sorted.length; k++) {
    const c = sorted[k];
    if (c.start > lineEnd) break;
    if (c.end < lineStart) continue;
    if (c.start === c.end) {
      const at = c.start - lineStart;
      if (at < j) continue;
      if (at > j) out.push({ text: line.slice(j, at), cls: "" });
      out.push({ text: "", cls: "mc-caret" });
      j = at;
      continue;
    }
    const a = Math.max(j, c.start - lineStart);
    const b = Math.min(line.length, c.end - lineStart);
    if (b <= a) continue;
    if (a > j) out.push({ text: line.slice(j, a), cls: "" });
    out.push({ text: line.slice(a, b), cls: "mc-sel" });
    j = b;
  }
  if (j < line.length) out.push({ text: line.slice(j), cls: "" });
  return out;
}
