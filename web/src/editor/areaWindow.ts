// The editor's text area holds a window of the document's lines (textWindow.ts has the pure
// part): this hook keeps that window, the document selection and what the text area shows of it,
// and brings the text area's value, size and selection up to date with them.
import { type MutableRefObject, type RefObject, useCallback, useRef } from "react";
import { type Layout, totalRows, visualColumn } from "./layout";
import { commonPrefixLength, commonSuffixLength } from "./text";
import {
  type AreaEdit,
  type AreaSelection,
  type AreaWindow,
  type ComposedDoc,
  type DocSelection,
  type InputChange,
  areaSelection,
  covers,
  cursorLines,
  documentAfterInput,
  lineAt,
  maxWindowLines,
  placeWindow,
  selectionFromArea,
  windowAfterEdit,
  windowMargin,
  windowOf,
} from "./textWindow";

/** Padding of the text area (and of every layer drawn under it), in pixels. */
export const PAD_TOP = 8;
export const PAD_LEFT = 14;

// ---- the text area's value ----------------------------------------------------------------------

/** Largest changed region that is replaced through the editing path rather than a new value. */
const MAX_EDIT_REPLACE = 1 << 16;

/** Inserting many lines through the editing path is slower than a new value. */
const MAX_EDIT_NEWLINES = 16;

function newlines(s: string): number {
  let n = 0;
  for (let i = s.indexOf("\n"); i !== -1 && n <= MAX_EDIT_NEWLINES; i = s.indexOf("\n", i + 1)) n++;
  return n;
}

/**
 * Bring the text area's value to `text`. Replacing the whole value makes the web view lay the
 * whole text out again, which costs seconds on long texts; a change confined to one small region
 * of a long text is instead made through the editing path at that region (the text area's own
 * history is never used: its undo and redo are blocked). The caller's selection request follows.
 */
export function syncValue(ta: HTMLTextAreaElement, text: string): void {
  const old = ta.value;
  const p = commonPrefixLength(old, text);
  const q = commonSuffixLength(old, text, p);
  const mid = text.slice(p, text.length - q);
  const span = Math.max(old.length - q - p, mid.length);
  if (
    document.activeElement === ta &&
    old.length > MAX_EDIT_REPLACE &&
    span <= MAX_EDIT_REPLACE &&
    newlines(mid) <= MAX_EDIT_NEWLINES
  ) {
    ta.setSelectionRange(p, old.length - q);
    const ok = mid === "" ? document.execCommand("delete") : document.execCommand("insertText", false, mid);
    if (ok && ta.value === text) return;
  }
  ta.value = text;
}

// ---- the window ---------------------------------------------------------------------------------

export interface AreaWindowDeps {
  taRef: RefObject<HTMLTextAreaElement | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  layoutRef: RefObject<Layout>;
  propsRef: RefObject<{ text: string; lineH?: number }>;
  charWRef: RefObject<number>;
  /** First and last line in view. */
  viewLines: () => [number, number];
  /** A mouse button is down in the text area. */
  buttonDown: RefObject<boolean>;
  /** An input method is composing in the text area. */
  composing: RefObject<boolean>;
  /** How the document of the text area's value was made (by the last input or fill). */
  composed: MutableRefObject<ComposedDoc | null>;
  /** The change the last input (or edit made from the window) told. */
  lastInput: MutableRefObject<InputChange | null>;
}

export interface AreaWindowState {
  /** The lines the text area holds. */
  areaWin: MutableRefObject<AreaWindow>;
  /** The document selection. */
  docSel: MutableRefObject<DocSelection>;
  /** What the text area was last given (or was last seen to show) of the document selection. */
  shownSel: MutableRefObject<AreaSelection | null>;
  /** True while the text area's value is set from the document (its input event is not an edit). */
  syncing: MutableRefObject<boolean>;
  placeArea(): void;
  syncFromArea(): DocSelection;
  showSelection(): void;
  syncArea(): void;
  /**
   * Moves the window so that it holds `line` with a screen of lines to spare; with `entries`,
   * the lines first..last of multi-cursor entries, so that it holds them, `line` and the view when
   * they fit.
   */
  windowAround(line: number, entries?: [number, number] | null): void;
  followView(): void;
  /**
   * Records that the window's text became `value` (an input in the text area, or an edit made
   * from the window): returns the document after it (textWindow.ts `documentAfterInput`), and
   * keeps how it was made, its change and the window's new extent.
   */
  recordArea(doc: string, value: string, sel: DocSelection | null): { text: string; start: number };
  /** The window for a key handler, when the text area holds the window's text of the document. */
  areaEdit(): AreaEdit | null;
}

export function useAreaWindow(deps: AreaWindowDeps): AreaWindowState {
  const { taRef, scrollRef, layoutRef, propsRef, charWRef, viewLines, buttonDown, composing, composed, lastInput } =
    deps;
  const areaWin = useRef<AreaWindow>({ firstLine: 0, lastLine: 0, start: 0, end: 0 });
  const docSel = useRef<DocSelection>({ anchor: 0, head: 0 });
  const shownSel = useRef<AreaSelection | null>(null);
  const syncing = useRef(false);
  /** Places and sizes the text area: its first line at the window's row, as tall as the document. */
  const placeArea = useCallback(() => {
    const ta = taRef.current;
    if (!ta) return;
    const l = layoutRef.current;
    const lh = propsRef.current.lineH ?? 21;
    const w = areaWin.current;
    const above = l.rows ? l.rows[w.firstLine] : w.firstLine;
    const top = `${PAD_TOP + above * lh}px`;
    const height = `${2 * PAD_TOP + totalRows(l) * lh}px`;
    if (ta.style.paddingTop !== top) ta.style.paddingTop = top;
    if (ta.style.height !== height) ta.style.height = height;
    let width = "100%";
    if (!l.rows) {
      let cols = 0;
      for (let i = w.firstLine; i <= w.lastLine && i < l.lines.length; i++) {
        cols = Math.max(cols, visualColumn(l.lines[i], 0, l.lines[i].length, l.widths));
      }
      width = `${Math.ceil(2 * PAD_LEFT + cols * charWRef.current + 4)}px`;
    }
    if (ta.style.width !== width) ta.style.width = width;
  }, []);

  /** The document selection, brought up to date with the text area's own selection. */
  const syncFromArea = useCallback(() => {
    const ta = taRef.current;
    if (!ta) return docSel.current;
    const area: AreaSelection = {
      start: ta.selectionStart,
      end: ta.selectionEnd,
      direction: ta.selectionDirection === "backward" ? "backward" : "forward",
    };
    docSel.current = selectionFromArea(areaWin.current, docSel.current, shownSel.current, area);
    shownSel.current = area;
    return docSel.current;
  }, []);

  /** Gives the text area the part of the document selection inside its window. */
  const showSelection = useCallback(() => {
    const ta = taRef.current;
    if (!ta) return;
    const a = areaSelection(areaWin.current, docSel.current);
    shownSel.current = a;
    if (
      ta.selectionStart !== a.start ||
      ta.selectionEnd !== a.end ||
      (a.start !== a.end && ta.selectionDirection !== a.direction)
    ) {
      ta.setSelectionRange(a.start, a.end, a.direction);
    }
  }, []);

  /** Fills the text area with a window of the document, keeping the scroll position. */
  const fillArea = useCallback(
    (win: AreaWindow) => {
      const ta = taRef.current;
      const sc = scrollRef.current;
      if (!ta || !sc) return;
      const top = sc.scrollTop;
      const left = sc.scrollLeft;
      areaWin.current = win;
      const text = propsRef.current.text;
      const slice = text.slice(win.start, win.end);
      // The slice has read the document whole: it is the base the next edits are made from.
      composed.current = { doc: text, base: text, start: win.start, baseEnd: win.end, area: slice };
      // The last input's change was told to the layout already; kept, it would hold its texts.
      lastInput.current = null;
      if (ta.value !== slice) {
        syncing.current = true;
        try {
          syncValue(ta, slice);
        } finally {
          syncing.current = false;
        }
      }
      placeArea();
      showSelection();
      if (sc.scrollTop !== top) sc.scrollTop = top;
      if (sc.scrollLeft !== left) sc.scrollLeft = left;
    },
    [placeArea, showSelection],
  );

  /** Brings the window to the document's current text, around the view if it no longer covers it. */
  const syncArea = useCallback(() => {
    const l = layoutRef.current;
    const cur = areaWin.current;
    let w = windowOf(l.starts, cur.firstLine, cur.lastLine);
    const [vf, vl] = viewLines();
    if (!covers(w, l.lines.length, vf, vl, 0)) w = placeWindow(l.starts, vf, vl, windowMargin(vl - vf + 1));
    const ta = taRef.current;
    if (!ta) return;
    const vis = vl - vf + 1;
    if (w.lastLine - w.firstLine + 1 > maxWindowLines(vis)) {
      // A long paste leaves the window far larger than needed: it goes back around the caret.
      const line = lineAt(l.starts, Math.min(docSel.current.head, propsRef.current.text.length));
      w = placeWindow(l.starts, line, line, windowMargin(vis));
    }
    const same = w.start === cur.start && w.end === cur.end && w.firstLine === cur.firstLine;
    const text = propsRef.current.text;
    // After an input the text area holds what the document was made with: no need to read it.
    const made = composed.current;
    const holds =
      made !== null &&
      w.start === made.start &&
      w.end === made.start + made.area.length &&
      ta.value === made.area &&
      made.doc === text;
    if (!same || !(holds || ta.value === text.slice(w.start, w.end))) fillArea(w);
  }, [fillArea, viewLines]);

  const windowAround = useCallback(
    (line: number, entries: [number, number] | null = null) => {
      const l = layoutRef.current;
      const [vf, vl] = viewLines();
      const vis = vl - vf + 1;
      const n = l.lines.length;
      const want = entries && cursorLines(Math.min(entries[0], line), Math.max(entries[1], line), vf, vl, vis);
      if (want) {
        if (!covers(areaWin.current, n, want[0], want[1], 0)) fillArea(windowOf(l.starts, want[0], want[1]));
        return;
      }
      if (!covers(areaWin.current, n, line, line, vis + 2))
        fillArea(placeWindow(l.starts, line, line, windowMargin(vis)));
    },
    [fillArea, viewLines],
  );

  /** The window follows the view (not while a button or an input method is busy in the text area). */
  const followView = useCallback(() => {
    if (buttonDown.current || composing.current) return;
    const l = layoutRef.current;
    const [vf, vl] = viewLines();
    if (!covers(areaWin.current, l.lines.length, vf, vl, 10))
      fillArea(placeWindow(l.starts, vf, vl, windowMargin(vl - vf + 1)));
  }, [fillArea, viewLines]);

  const recordArea = useCallback((doc: string, value: string, sel: DocSelection | null) => {
    const win = areaWin.current;
    const r = documentAfterInput(doc, win, value, sel, composed.current);
    composed.current = r.composed;
    lastInput.current = r.change;
    areaWin.current = windowAfterEdit(layoutRef.current.starts, win, r.start, value);
    return r;
  }, []);

  const areaEdit = useCallback((): AreaEdit | null => {
    const ta = taRef.current;
    const made = composed.current;
    const win = areaWin.current;
    if (!ta || !made || made.start !== win.start || made.area.length !== win.end - win.start || ta.value !== made.area)
      return null;
    return {
      doc: made.doc,
      text: made.area,
      start: made.start,
      replace: (next: string) => {
        const r = recordArea(made.doc, next, null);
        syncing.current = true;
        try {
          syncValue(ta, next);
        } finally {
          syncing.current = false;
        }
        return { text: r.text, change: lastInput.current };
      },
    };
  }, [recordArea]);

  return {
    areaWin,
    docSel,
    shownSel,
    syncing,
    placeArea,
    syncFromArea,
    showSelection,
    syncArea,
    windowAround,
    followView,
    recordArea,
    areaEdit,
  };
}
