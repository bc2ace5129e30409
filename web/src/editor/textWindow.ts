// The text area holds only a window of whole lines around the viewport; the model keeps the whole
// text. These functions place the window and map offsets and selections between the window's
// text and the document. Document offsets are UTF-16 code units from the start of the document;
// area offsets count from the start of the window's first line.

import { commonPrefixLength, commonSuffixLength, lineOfOffset } from "./text";
import { type LineEdit, lineEditOf, newlinesIn } from "./planWindow";

/** A run of whole lines held by the text area: `start` and `end` bound their text (no final line break). */
export interface AreaWindow {
  firstLine: number;
  lastLine: number;
  start: number;
  end: number;
}

export interface DocSelection {
  anchor: number;
  head: number;
}

export interface AreaSelection {
  start: number;
  end: number;
  direction: "forward" | "backward";
}

/** Lines kept beyond the viewport on each side. */
export function windowMargin(visibleLines: number): number {
  return Math.max(40, visibleLines + 10);
}

/** The window over `starts` (line start offsets, one past the last line included) for lines first..last. */
export function windowOf(starts: readonly number[], firstLine: number, lastLine: number): AreaWindow {
  const count = starts.length - 1;
  const f = Math.max(0, Math.min(count - 1, firstLine));
  const l = Math.max(f, Math.min(count - 1, lastLine));
  return { firstLine: f, lastLine: l, start: starts[f], end: starts[l + 1] - 1 };
}

/** Most lines a window holds; more (left by a long paste) go back around the caret. */
export function maxWindowLines(visibleLines: number): number {
  return 4 * windowMargin(visibleLines) + visibleLines;
}

/**
 * The lines a window holds in multi-cursor mode, where keys edit through the model from the
 * window's text: the entries' lines first..last and the view's lines, with a line to spare on each
 * side (Backspace and Delete stay inside); null when they spread wider than a window holds. The
 * window is kept no larger: every such key gives the text area its whole text again.
 */
export function cursorLines(
  first: number,
  last: number,
  viewFirst: number,
  viewLast: number,
  visibleLines: number,
): [number, number] | null {
  const lo = Math.min(first, viewFirst) - 1;
  const hi = Math.max(last, viewLast) + 1;
  return hi - lo + 1 > maxWindowLines(visibleLines) ? null : [lo, hi];
}

/** The first and last line that a list of selections reaches (null for none). */
export function linesOf(starts: readonly number[], list: readonly DocSelection[]): [number, number] | null {
  if (list.length === 0) return null;
  let lo = Infinity;
  let hi = -Infinity;
  for (const s of list) {
    lo = Math.min(lo, s.anchor, s.head);
    hi = Math.max(hi, s.anchor, s.head);
  }
  return [lineAt(starts, lo), lineAt(starts, hi)];
}

/** The window of lines `margin` beyond focusFirst..focusLast on each side, within the document. */
export function placeWindow(
  starts: readonly number[],
  focusFirst: number,
  focusLast: number,
  margin: number,
): AreaWindow {
  return windowOf(starts, focusFirst - margin, focusLast + margin);
}

/**
 * Whether the window holds the lines focusFirst..focusLast with `slack` lines to spare on each
 * side (fewer where the document ends).
 */
export function covers(
  win: AreaWindow,
  lineCount: number,
  focusFirst: number,
  focusLast: number,
  slack: number,
): boolean {
  const lo = Math.max(0, focusFirst - slack);
  const hi = Math.min(lineCount - 1, focusLast + slack);
  return win.firstLine <= lo && win.lastLine >= hi;
}

/** A document offset as an offset in the window's text, clamped to its ends. */
export function toArea(win: AreaWindow, offset: number): number {
  return Math.max(0, Math.min(win.end - win.start, offset - win.start));
}

/** What the text area can show of a document selection: its part inside the window. */
export function areaSelection(win: AreaWindow, sel: DocSelection): AreaSelection {
  const a = toArea(win, sel.anchor);
  const h = toArea(win, sel.head);
  return h < a ? { start: h, end: a, direction: "backward" } : { start: a, end: h, direction: "forward" };
}

export const selStart = (s: DocSelection): number => Math.min(s.anchor, s.head);
export const selEnd = (s: DocSelection): number => Math.max(s.anchor, s.head);

/** Whether a selection reaches outside the window (the text area shows only part of it). */
export function clipped(win: AreaWindow, sel: DocSelection): boolean {
  return selStart(sel) < win.start || selEnd(sel) > win.end;
}

/**
 * The document selection after the text area's selection changed to `area`. `prev` is the
 * document selection and `shown` what the text area was given for it: an anchor still where it
 * was given keeps the document anchor, which may lie outside the window (a selection extended by
 * Shift+arrows or Shift+click from a far anchor).
 */
export function selectionFromArea(
  win: AreaWindow,
  prev: DocSelection,
  shown: AreaSelection | null,
  area: AreaSelection,
): DocSelection {
  if (shown && shown.start === area.start && shown.end === area.end && shown.direction === area.direction) return prev;
  const areaAnchor = area.direction === "backward" ? area.end : area.start;
  const areaHead = area.direction === "backward" ? area.start : area.end;
  const head = win.start + areaHead;
  if (shown && area.start !== area.end) {
    const shownAnchor = shown.direction === "backward" ? shown.end : shown.start;
    if (shownAnchor === areaAnchor) return { anchor: prev.anchor, head };
  }
  return { anchor: win.start + areaAnchor, head };
}

/**
 * The document after the text area's text became `area`. `sel` is the document selection when the
 * edit began: where it reached outside the window, the edit replaced it whole, so its parts
 * outside go too. Returns the text and the window's new start offset.
 */
export function spliceArea(
  doc: string,
  win: AreaWindow,
  area: string,
  sel: DocSelection | null,
): { text: string; start: number } {
  const a = sel ? selStart(sel) : win.start;
  const b = sel ? selEnd(sel) : win.end;
  const from = Math.min(a, win.start);
  const to = Math.max(b, win.end);
  return { text: doc.slice(0, from) + area + doc.slice(to), start: from };
}

/** Index of the line holding a document offset. */
export const lineAt = lineOfOffset;

/** The window after an edit of its text: same first line unless the edit removed lines above it. */
export function windowAfterEdit(starts: readonly number[], win: AreaWindow, start: number, area: string): AreaWindow {
  const firstLine = start === win.start ? win.firstLine : lineAt(starts, start);
  let breaks = 0;
  for (let i = area.indexOf("\n"); i !== -1; i = area.indexOf("\n", i + 1)) breaks++;
  return { firstLine, lastLine: firstLine + breaks, start, end: start + area.length };
}

/**
 * While a selection is dragged with the pointer at document offset `at`: the part beyond the
 * window, which the text area (whose own selection stops at the window's edge) cannot show.
 */
export function dragTail(win: AreaWindow, at: number): DocSelection | null {
  if (at > win.end) return { anchor: win.end, head: at };
  if (at < win.start) return { anchor: at, head: win.start };
  return null;
}

/**
 * How the document of the last input was made: `doc` is `base` up to `start`, then `area` (what
 * the text area then held, its window starting at `start`), then `base` from `baseEnd`. `base`
 * is a text that has been read whole before, `doc` one made of parts.
 */
export interface ComposedDoc {
  doc: string;
  base: string;
  start: number;
  baseEnd: number;
  area: string;
}

/**
 * What a key handler is given of the text area's window: `text` is `doc` from `start` on, and
 * `replace` makes the document after the window's text became another (giving the text area that
 * text), as an input in the text area would, and tells the change.
 */
export interface AreaEdit {
  doc: string;
  text: string;
  start: number;
  replace(text: string): { text: string; change: InputChange | null };
}

/** Where an input in the text area changed the document, and the window text holding that change. */
export interface InputChange {
  before: string;
  after: string;
  from: number;
  oldEnd: number;
  newEnd: number;
  /** The text area's value after the input, and its document offset. */
  area: string;
  areaStart: number;
  /** The lines the input rewrote, as lines of the document. */
  lines: LineEdit;
}

/**
 * The document after an input in the text area (as `spliceArea`), with how it was made and,
 * when it could be told from the text area alone, what changed. While the window stays where the
 * last input left it, the document is made again from that input's base: the last document, a
 * string of joined parts, is then never read, since the first read of such a string copies it
 * whole (a long document would be copied on every key).
 */
export function documentAfterInput(
  doc: string,
  win: AreaWindow,
  area: string,
  sel: DocSelection | null,
  last: ComposedDoc | null,
): { text: string; start: number; composed: ComposedDoc; change: InputChange | null } {
  if (
    last &&
    sel === null &&
    win.start === last.start &&
    win.end - win.start === last.area.length &&
    last.doc === doc
  ) {
    const text = last.base.slice(0, last.start) + area + last.base.slice(last.baseEnd);
    const p = commonPrefixLength(last.area, area);
    const s = commonSuffixLength(last.area, area, p);
    return {
      text,
      start: win.start,
      composed: { ...last, doc: text, area },
      change: {
        before: doc,
        after: text,
        from: win.start + p,
        oldEnd: win.start + last.area.length - s,
        newEnd: win.start + area.length - s,
        area,
        areaStart: win.start,
        lines: lineEditOf(
          last.area,
          area,
          p,
          last.area.length - s,
          area.length - s,
          win.firstLine + newlinesIn(area, 0, p),
          p === 0 || area.charCodeAt(p - 1) === 10,
        ),
      },
    };
  }
  const r = spliceArea(doc, win, area, sel);
  // r.text is doc up to r.start, the area, then doc from where the replaced part ended.
  const baseEnd = r.start + area.length + doc.length - r.text.length;
  return { ...r, composed: { doc: r.text, base: doc, start: r.start, baseEnd, area }, change: null };
}

/**
 * The document after its range a..b became `insert`, made through the model (a paste or a cut too
 * large for the text area's editing path, which would lay the whole text out), with the change
 * told as an input tells it: `area` holds the changed lines whole, read from the layout's lines.
 */
export function documentAfterReplace(
  doc: string,
  lines: readonly string[],
  starts: readonly number[],
  a: number,
  b: number,
  insert: string,
): { text: string; change: InputChange } {
  const la = lineAt(starts, a);
  const lb = lineAt(starts, b);
  const text = doc.slice(0, a) + insert + doc.slice(b);
  const area = lines[la].slice(0, a - starts[la]) + insert + lines[lb].slice(b - starts[lb]);
  // The range ends a line when it ends at the start of the next one; read from the layout's lines.
  const endsLine = a === b || b === starts[lb];
  const k = a === starts[la] && endsLine && (insert === "" || insert.endsWith("\n")) ? 0 : 1;
  const edit: LineEdit = { from: la, oldEnd: lb + k, newEnd: la + newlinesIn(insert) + k };
  return {
    text,
    change: {
      before: doc,
      after: text,
      from: a,
      oldEnd: b,
      newEnd: a + insert.length,
      area,
      areaStart: starts[la],
      lines: edit,
    },
  };
}
