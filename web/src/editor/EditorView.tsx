// The code editor on screen: a real text area with transparent text over drawn layers (find
// matches, multi-cursor marks, diagnostics, highlighted text) and a gutter of line numbers. Only
// the rows near the visible part are drawn in any layer, and the text area holds only a window of
// lines around the viewport (textWindow.ts, areaWindow.ts): the web view lays a text area's whole
// text out on every key. A scroller as tall as the whole document carries the text area at the window's
// place; the layers follow the scroller's position by transform.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import "./editor.css";
import { snapOffset } from "./text";
import { NAV_KEYS } from "./keymap";
import {
  type Layout,
  type MatchRange,
  type Range,
  type Segment,
  cursorSegments,
  diagnosticSegments,
  groupDiagnostics,
  lineOfRow,
  layoutAfterChange,
  matchSegments,
  offsetAtCell,
  positionOf,
  renderWindow,
  snapInLayout,
  sortCursors,
  type SortedCursor,
} from "./layout";
import { useTextMetrics } from "./metrics";
import { PAD_LEFT, PAD_TOP, useAreaWindow } from "./areaWindow";
import { rowAt, rowText } from "./planWindow";
import { useClipboard } from "./clipboard";
import { SelectionBubble, useSelectionBubble } from "./SelectionBubble";
import type { EditorDocumentAccess, EditorViewProps } from "./viewTypes";
import {
  dragTail,
  lineAt,
  type DocSelection,
  clipped,
  selEnd,
  selStart,
  type ComposedDoc,
  type InputChange,
  linesOf,
} from "./textWindow";

export { PAD_LEFT, PAD_TOP };
const WINDOW_SLACK = 10;
const DRAG_THRESHOLD = 3;

const ROLE_CLASS: Record<string, string> = {
  plain: "r-plain",
  keyword: "r-kw",
  type: "r-type",
  function: "r-fn",
  string: "r-str",
  number: "r-num",
  comment: "r-cmt",
  attribute: "r-attr",
  punctuation: "r-punc",
};
export const roleClass = (role: string): string => ROLE_CLASS[role] ?? "r-plain";

// ---- lines of the layers ---------------------------------------------------------------------

const HighlightLine = memo(function HighlightLine(props: {
  text: string;
  spans: readonly { text: string; role: string }[] | null;
  last: boolean;
}) {
  const nl = props.last ? null : "\n";
  if (!props.spans) {
    return (
      <>
        <span className="r-plain">{props.text}</span>
        {nl}
      </>
    );
  }
  return (
    <>
      {props.spans.map((s, i) => (
        <span key={i} className={roleClass(s.role)}>
          {s.text}
        </span>
      ))}
      {nl}
    </>
  );
});

function drawSegments(segs: Segment[], last: boolean, markTag: "span" | "mark"): ReactNode {
  return (
    <>
      {segs.map((s, i) =>
        s.cls === "" ? (
          <span key={i}>{s.text}</span>
        ) : markTag === "mark" && s.cls !== "mc-caret" ? (
          <mark key={i} className={s.cls}>
            {s.text}
          </mark>
        ) : (
          <span key={i} className={s.cls}>
            {s.text}
          </span>
        ),
      )}
      {last ? null : "\n"}
    </>
  );
}

const DiagnosticLine = memo(function DiagnosticLine(props: { text: string; ranges: readonly Range[] | undefined; last: boolean }) {
  return drawSegments(props.ranges ? diagnosticSegments(props.text, props.ranges) : [{ text: props.text, cls: "" }], props.last, "span");
});

const SegmentLine = memo(function SegmentLine(props: { segs: Segment[]; last: boolean; sig: string }) {
  return drawSegments(props.segs, props.last, "mark");
}, (a, b) => a.sig === b.sig && a.last === b.last);

const GutterLine = memo(function GutterLine(props: { n: number; err: boolean; height: number }) {
  return (
    <div className={props.err ? "ed-ln ed-ln-err" : "ed-ln"} style={{ height: props.height }}>
      {props.n}
    </div>
  );
});

const segSig = (segs: Segment[]): string => segs.map((s) => s.cls + ":" + s.text.length + ":" + s.text).join("\u0000");

// ---- the view --------------------------------------------------------------------------------

export function EditorView(props: EditorViewProps) {
  const {
    text,
    plan,
    lineH = 21,
    wrap = false,
    diagnostics,
    matches,
    activeMatch = 0,
    cursors,
  } = props;
  const taRef = useRef<HTMLTextAreaElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  // The document selection when an edit began, kept when it reached outside the window.
  const editSel = useRef<DocSelection | null>(null);
  const composing = useRef(false);
  const mainRef = useRef<HTMLDivElement>(null);
  const measureRef = useRef<HTMLSpanElement>(null);
  const gutterRef = useRef<HTMLDivElement>(null);
  const layersRef = useRef(new Set<HTMLDivElement>());
  const [taWidth, setTaWidth] = useState(0);
  const [win, setWin] = useState({ first: 0, count: 60 });
  const [drop, setDrop] = useState<{ x: number; y: number } | null>(null);
  // The part of a selection being dragged that lies beyond the text area's window.
  const [tail, setTail] = useState<SortedCursor[] | null>(null);
  const buttonDown = useRef(false);
  const altRemembered = useRef(0);
  const dragging = useRef(false);
  const propsRef = useRef(props);
  propsRef.current = props;

  const { charW, widths } = useTextMetrics(measureRef);
  // The wrap width in columns, fractional: wide characters take measured, uneven widths.
  const columns = wrap && taWidth > 0 ? Math.max(4, (taWidth - 2 * PAD_LEFT) / charW) : 0;

  // Lines, their starts and the wrap row table, reusing the row counts of unchanged lines.
  const prevLayout = useRef<{ layout: Layout; text: string } | undefined>(undefined);
  // The change the text area's last input made, and how its document was made (textWindow.ts).
  const lastInput = useRef<InputChange | null>(null);
  const composed = useRef<ComposedDoc | null>(null);
  const layout = useMemo(() => {
    const l = layoutAfterChange(prevLayout.current?.layout, prevLayout.current?.text, text, columns, widths, lastInput.current);
    prevLayout.current = { layout: l, text };
    return l;
  }, [text, columns, widths]);
  const lines = layout.lines;
  const layoutRef = useRef(layout);
  layoutRef.current = layout;
  const charWRef = useRef(charW);
  charWRef.current = charW;

  useLayoutEffect(() => props.onLines?.(layout.lines), [layout]);
  const diagGroups = useMemo(
    () => (diagnostics && diagnostics.length ? groupDiagnostics(diagnostics) : null),
    [diagnostics],
  );
  const sortedCursors = useMemo(() => (cursors.length ? sortCursors(cursors) : null), [cursors]);

  const w = renderWindow(layout, win.first, win.count);
  const lastIndex = lines.length - 1;

  // ---- scrolling -------------------------------------------------------------------------------

  const applyScroll = useCallback(() => {
    const ta = scrollRef.current;
    if (!ta) return;
    const t = `translate(${-ta.scrollLeft}px, ${-ta.scrollTop}px)`;
    for (const el of layersRef.current) el.style.transform = t;
    if (gutterRef.current) gutterRef.current.style.transform = `translateY(${-ta.scrollTop}px)`;
  }, []);

  /** First and last line in view. */
  const viewLines = useCallback((): [number, number] => {
    const sc = scrollRef.current;
    const l = layoutRef.current;
    if (!sc) return [0, 0];
    const lh = propsRef.current.lineH ?? 21;
    const top = Math.floor(sc.scrollTop / lh);
    return [lineOfRow(l, top), lineOfRow(l, top + Math.ceil(sc.clientHeight / lh))];
  }, []);

  // ---- the text area's window (areaWindow.ts) -----------------------------------------------------

  const { areaWin, docSel, shownSel, syncing, placeArea, syncFromArea, showSelection, syncArea, windowAround, followView, recordArea, areaEdit } =
    useAreaWindow({ taRef, scrollRef, layoutRef, propsRef, charWRef, viewLines, buttonDown, composing, composed, lastInput });

  const reportViewport = useCallback(() => {
    const ta = scrollRef.current;
    if (!ta) return;
    const lh = propsRef.current.lineH ?? 21;
    const top = Math.floor(ta.scrollTop / lh);
    const shown = Math.ceil(ta.clientHeight / lh);
    const l = layoutRef.current;
    const first = lineOfRow(l, top);
    propsRef.current.onViewport?.({ first, visible: Math.max(1, lineOfRow(l, top + shown) - first + 1) });
  }, []);

  const placeBubbleRef = useRef<() => void>(() => {});

  const handleScroll = useCallback(() => {
    const ta = scrollRef.current;
    if (!ta) return;
    applyScroll();
    const lh = propsRef.current.lineH ?? 21;
    const top = Math.floor(ta.scrollTop / lh);
    const shown = Math.ceil(ta.clientHeight / lh);
    setWin((cur) => (Math.abs(top - cur.first) > WINDOW_SLACK || shown > cur.count ? { first: top, count: shown } : cur));
    reportViewport();
    placeBubbleRef.current();
  }, [applyScroll, reportViewport]);

  // The window follows scrolling when the scroll event comes: after the web view has brought an
  // edited caret into view (a reveal by the page may come first).
  const onScrollEvent = useCallback(() => {
    handleScroll();
    followView();
  }, [handleScroll, followView]);

  const layerRef = useCallback((el: HTMLDivElement | null) => {
    // Layers come and go (matches, cursors, diagnostics); keep the live ones in the set.
    if (el) {
      layersRef.current.add(el);
      const ta = scrollRef.current;
      if (ta) el.style.transform = `translate(${-ta.scrollLeft}px, ${-ta.scrollTop}px)`;
    } else {
      for (const x of layersRef.current) if (!x.isConnected) layersRef.current.delete(x);
    }
  }, []);

  // After the window changes, the layers take the scroll positions again.
  useLayoutEffect(applyScroll, [win, applyScroll, layout]);

  // When the number of lines changes, report the viewport and set the window at once.
  const lineCountRef = useRef(lines.length);
  useLayoutEffect(() => {
    if (lineCountRef.current === lines.length) return;
    lineCountRef.current = lines.length;
    const ta = scrollRef.current;
    if (!ta) return;
    const top = Math.floor(ta.scrollTop / lineH);
    const shown = Math.ceil(ta.clientHeight / lineH);
    setWin({ first: top, count: shown });
    reportViewport();
  }, [lines.length, lineH, reportViewport]);

  // ---- measuring (the character widths: metrics.ts) ---------------------------------------------

  useLayoutEffect(() => {
    const ta = scrollRef.current;
    if (!ta) return;
    const update = () => {
      setTaWidth(ta.clientWidth);
      handleScroll();
    };
    update();
    const ro = new ResizeObserver(update);
    ro.observe(ta);
    return () => ro.disconnect();
  }, [handleScroll, wrap]);

  // ---- the text area's value -------------------------------------------------------------------

  // A caret to show once the document made through the model is drawn (clipboard.ts).
  const showAt = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (!composing.current) syncArea();
    const at = showAt.current;
    showAt.current = null;
    if (at !== null) selectAndReveal(at, at, at);
  }, [text, syncArea]);
  useClipboard(taRef, {
    selection: syncFromArea,
    win: () => areaWin.current,
    doc: () => propsRef.current.text,
    layout: () => layoutRef.current,
    commit: (text, caret, change) => {
      docSel.current = { anchor: caret, head: caret };
      lastInput.current = change;
      showAt.current = caret;
      propsRef.current.onChange(text, caret, change);
    },
  });
  // Rows above the window and the document's height change with edits, wrapping and zoom.
  useLayoutEffect(placeArea);


  // ---- positions -------------------------------------------------------------------------------

  const revealOffset = useCallback(
    (offset: number) => {
      const ta = scrollRef.current;
      if (!ta) return;
      const y = positionOf(layoutRef.current, offset).row * lineH;
      if (y < ta.scrollTop || y > ta.scrollTop + ta.clientHeight - lineH) {
        ta.scrollTop = Math.max(0, y - ta.clientHeight / 2);
      }
      handleScroll();
    },
    [lineH, handleScroll],
  );

  /** An offset more than a row above or below the view (one row off is the web view's to show). */
  const farFromView = useCallback(
    (offset: number) => {
      const sc = scrollRef.current;
      if (!sc) return false;
      const row = positionOf(layoutRef.current, offset).row;
      const top = Math.floor(sc.scrollTop / lineH);
      return row < top - 1 || row > top + Math.ceil(sc.clientHeight / lineH);
    },
    [lineH],
  );

  const offsetAtPoint = useCallback(
    (x: number, y: number) => {
      const ta = scrollRef.current!;
      const r = ta.getBoundingClientRect();
      const row = (y - r.top - PAD_TOP + ta.scrollTop) / lineH;
      const col = (x - r.left - PAD_LEFT + ta.scrollLeft) / charW;
      return offsetAtCell(layoutRef.current, row, Math.max(0, col));
    },
    [lineH, charW],
  );

  const pointAtOffset = useCallback(
    (offset: number) => {
      const ta = scrollRef.current!;
      const p = positionOf(layoutRef.current, offset);
      return {
        x: PAD_LEFT + p.column * charW - ta.scrollLeft,
        y: PAD_TOP + p.row * lineH - ta.scrollTop,
      };
    },
    [lineH, charW],
  );

  // ---- requests --------------------------------------------------------------------------------

  const selectAndReveal = useCallback(
    (start: number, end: number, at: number) => {
      const ta = taRef.current;
      if (!ta) return;
      syncArea();
      ta.focus({ preventScroll: true });
      // Never select from or to the middle of a surrogate pair.
      const text = propsRef.current.text;
      const a = snapInLayout(layoutRef.current, Math.min(start, end));
      const b = snapInLayout(layoutRef.current, Math.max(start, end));
      docSel.current = { anchor: a, head: b };
      const starts = layoutRef.current.starts;
      windowAround(lineAt(starts, Math.max(0, Math.min(text.length, at))), linesOf(starts, propsRef.current.cursors));
      showSelection();
      revealOffset(at);
    },
    [revealOffset, syncArea, windowAround, showSelection],
  );

  useEffect(() => {
    const ta = taRef.current as (HTMLTextAreaElement & { editorDocument?: EditorDocumentAccess }) | null;
    if (!ta) return;
    ta.editorDocument = {
      state: () => {
        const sel = syncFromArea();
        const w = areaWin.current;
        return { text: propsRef.current.text, start: selStart(sel), end: selEnd(sel), windowStart: w.start, windowLine: w.firstLine };
      },
      select: (start, end) => selectAndReveal(start, end, end),
    };
  }, [syncFromArea, selectAndReveal]);

  // Each request is carried out once, when its counter changes (not again on a zoom step).
  const handled = useRef({ reveal: NaN, sel: NaN, scroll: NaN });

  const revealN = props.reveal?.n;
  useLayoutEffect(() => {
    const req = propsRef.current.reveal;
    if (!req || handled.current.reveal === req.n) return;
    handled.current.reveal = req.n;
    const l = layoutRef.current;
    const line = Math.max(0, Math.min(l.lines.length - 1, req.line));
    const off = l.starts[line];
    selectAndReveal(off, off, off);
  }, [revealN, selectAndReveal]);

  const selN = props.selPos?.n;
  useLayoutEffect(() => {
    const req = propsRef.current.selPos;
    if (!req || handled.current.sel === req.n) return;
    handled.current.sel = req.n;
    selectAndReveal(req.start, req.end, req.end);
  }, [selN, selectAndReveal]);

  const focusN = props.focusN;
  useLayoutEffect(() => {
    if (focusN) taRef.current?.focus({ preventScroll: true });
  }, [focusN]);

  const scrollN = props.scrollLine?.n;
  useLayoutEffect(() => {
    const req = propsRef.current.scrollLine;
    const ta = scrollRef.current;
    if (!req || !ta || handled.current.scroll === req.n) return;
    handled.current.scroll = req.n;
    const l = layoutRef.current;
    const line = Math.max(0, Math.min(l.lines.length - 1, req.line));
    ta.scrollTop = Math.max(0, (l.rows ? l.rows[line] : line) * lineH);
    handleScroll();
  }, [scrollN, lineH, handleScroll]);

  // The active match is shown when the matches or the active index change.
  const shownMatch = useRef<{ matches?: readonly MatchRange[]; active: number }>({ active: -1 });
  useLayoutEffect(() => {
    const last = shownMatch.current;
    if (last.matches === matches && last.active === activeMatch) return;
    shownMatch.current = { matches, active: activeMatch };
    const m = matches?.[activeMatch];
    if (m) revealOffset(m.start);
  }, [matches, activeMatch, revealOffset]);

  // ---- the selection bubble --------------------------------------------------------------------

  const bubble = useSelectionBubble({
    taRef, scrollRef, layoutRef, propsRef, docSel, syncFromArea, buttonDown, text, charW, lineH,
    suppressed: !!props.bubbleSuppressed,
    multi: cursors.length > 0,
  });
  placeBubbleRef.current = bubble.place;

  // ---- events of the text area -----------------------------------------------------------------

  const reportSelection = useCallback(() => {
    const sel = syncFromArea();
    const start = selStart(sel);
    const end = selEnd(sel);
    const text = start === end ? "" : propsRef.current.text.slice(start, end);
    propsRef.current.onSelectionChange?.({ text, start, end });
    if (!buttonDown.current) placeBubbleRef.current();
  }, [syncFromArea]);

  useEffect(() => {
    const ta = taRef.current;
    if (!ta) return;
    const onSel = () => {
      if (document.activeElement === ta || ta.selectionStart !== ta.selectionEnd) reportSelection();
    };
    ta.addEventListener("selectionchange", onSel);
    ta.addEventListener("select", onSel);
    document.addEventListener("selectionchange", onSel);
    const onBeforeInput = (e: InputEvent) => {
      // Only the editor's own history runs.
      if (e.inputType === "historyUndo" || e.inputType === "historyRedo") e.preventDefault();
      const sel = syncFromArea();
      if (!composing.current || !editSel.current) editSel.current = clipped(areaWin.current, sel) ? { ...sel } : null;
    };
    ta.addEventListener("beforeinput", onBeforeInput);
    const onKey = (e: KeyboardEvent) => {
      const sel = syncFromArea();
      const mod = e.ctrlKey || e.metaKey;
      if (!composing.current && !e.isComposing && !["Shift", "Control", "Alt", "Meta"].includes(e.key)) {
        const l = layoutRef.current;
        // A key typed at a caret the user scrolled away from shows the caret first, as a text
        // area does (not Escape or a function key, which leave the text alone); the window then
        // follows the view.
        const typing = !mod && !e.altKey && e.key !== "Escape" && !/^F\d+$/.test(e.key);
        if (typing && farFromView(sel.head)) revealOffset(sel.head);
        const jump = mod && (e.key === "Home" || e.key === "End");
        // Keys at multiple cursors edit through the model, from the window's text when it holds them.
        const entries = jump || NAV_KEYS.has(e.key) ? null : linesOf(l.starts, propsRef.current.cursors);
        windowAround(jump ? (e.key === "Home" ? 0 : l.lines.length - 1) : lineAt(l.starts, sel.head), entries);
      }
      propsRef.current.onKeyDown?.(e, selStart(sel), selEnd(sel), areaEdit);
      if (!e.defaultPrevented && mod && !e.shiftKey && !e.altKey && (e.key === "a" || e.key === "A")) {
        // Select all: the whole document, of which the text area shows its window.
        e.preventDefault();
        docSel.current = { anchor: 0, head: propsRef.current.text.length };
        showSelection();
        reportSelection();
      }
    };
    ta.addEventListener("keydown", onKey);
    const onCompose = (e: CompositionEvent) => {
      composing.current = e.type === "compositionstart";
      if (!composing.current) editSel.current = null;
    };
    ta.addEventListener("compositionstart", onCompose);
    ta.addEventListener("compositionend", onCompose);
    return () => {
      ta.removeEventListener("compositionstart", onCompose);
      ta.removeEventListener("compositionend", onCompose);
      ta.removeEventListener("selectionchange", onSel);
      ta.removeEventListener("select", onSel);
      document.removeEventListener("selectionchange", onSel);
      ta.removeEventListener("beforeinput", onBeforeInput);
      ta.removeEventListener("keydown", onKey);
    };
  }, [reportSelection, syncFromArea, showSelection, windowAround, revealOffset, farFromView, areaEdit]);

  const onInput = useCallback(() => {
    const ta = taRef.current!;
    if (syncing.current) return;
    const p = propsRef.current;
    const r = recordArea(p.text, ta.value, editSel.current);
    if (!composing.current) editSel.current = null;
    const caret = r.start + ta.selectionStart;
    docSel.current = { anchor: caret, head: r.start + ta.selectionEnd };
    shownSel.current = { start: ta.selectionStart, end: ta.selectionEnd, direction: "forward" };
    p.onChange(r.text, caret, lastInput.current);
  }, []);

  const startDrag = useCallback(
    (e: React.MouseEvent<HTMLTextAreaElement>, start: number, end: number) => {
      const ta = taRef.current!;
      e.preventDefault();
      ta.focus({ preventScroll: true });
      dragging.current = true;
      bubble.hide();
      const x0 = e.clientX;
      const y0 = e.clientY;
      let moved = false;
      let cancelled = false;
      const offsetAt = (ev: MouseEvent) => snapOffset(propsRef.current.text, offsetAtPoint(ev.clientX, ev.clientY));
      const onMove = (ev: MouseEvent) => {
        if (cancelled) return;
        if (!moved && (Math.abs(ev.clientX - x0) > DRAG_THRESHOLD || Math.abs(ev.clientY - y0) > DRAG_THRESHOLD)) moved = true;
        if (moved) setDrop(pointAtOffset(offsetAt(ev)));
      };
      const onKeyDown = (ev: KeyboardEvent) => {
        if (ev.key === "Escape") {
          ev.preventDefault();
          cancelled = true;
          setDrop(null);
        }
      };
      const onUp = (ev: MouseEvent) => {
        window.removeEventListener("mousemove", onMove, true);
        window.removeEventListener("mouseup", onUp, true);
        window.removeEventListener("keydown", onKeyDown, true);
        // The text area's own mouse-up handler still sees this release as part of the drag.
        setTimeout(() => (dragging.current = false), 0);
        buttonDown.current = false;
        setDrop(null);
        if (cancelled) return;
        const at = offsetAt(ev);
        if (moved) propsRef.current.onTextDrag?.(start, end, at, ev.altKey);
        else {
          docSel.current = { anchor: at, head: at };
          windowAround(lineAt(layoutRef.current.starts, at));
          showSelection();
          reportSelection();
        }
      };
      window.addEventListener("mousemove", onMove, true);
      window.addEventListener("mouseup", onUp, true);
      window.addEventListener("keydown", onKeyDown, true);
    },
    [offsetAtPoint, pointAtOffset, reportSelection, windowAround, showSelection, bubble.hide],
  );

  /** Draws the part of the selection being dragged beyond the window, until the button is let go. */
  const trackTail = useCallback(() => {
    let x = 0;
    let y = 0;
    const update = () => {
      const t = dragTail(areaWin.current, snapOffset(propsRef.current.text, offsetAtPoint(x, y)));
      setTail((prev) => (t ? sortCursors([t]) : prev && null));
    };
    const onMove = (ev: MouseEvent) => {
      x = ev.clientX;
      y = ev.clientY;
      update();
    };
    const sc = scrollRef.current;
    const onUp = () => {
      window.removeEventListener("mousemove", onMove, true);
      window.removeEventListener("mouseup", onUp, true);
      sc?.removeEventListener("scroll", update);
      setTail(null);
    };
    window.addEventListener("mousemove", onMove, true);
    window.addEventListener("mouseup", onUp, true);
    sc?.addEventListener("scroll", update);
  }, [offsetAtPoint]);

  const onMouseDown = useCallback(
    (e: React.MouseEvent<HTMLTextAreaElement>) => {
      const sel = syncFromArea();
      buttonDown.current = true;
      bubble.hide();
      if (e.altKey) altRemembered.current = selStart(sel);
      const p = propsRef.current;
      if (e.button !== 0 || e.altKey || p.cursors.length > 0) return;
      const start = selStart(sel);
      const end = selEnd(sel);
      const at = offsetAtPoint(e.clientX, e.clientY);
      if (!e.shiftKey && p.onTextDrag && start !== end && at >= start && at < end) startDrag(e, start, end);
      else trackTail();
    },
    [offsetAtPoint, startDrag, syncFromArea, trackTail, bubble.hide],
  );

  const onMouseUp = useCallback(
    (e: React.MouseEvent<HTMLTextAreaElement>) => {
      buttonDown.current = false;
      if (dragging.current) return;
      const sel = syncFromArea();
      const p = propsRef.current;
      const win = areaWin.current;
      if (e.altKey) p.onAltClick?.(sel.head, altRemembered.current);
      else if (p.cursors.length > 0) p.onCollapse?.();
      else if (sel.head === win.start || sel.head === win.end) {
        // A selection dragged past the window's edge ends where the button was let go.
        const at = snapOffset(p.text, offsetAtPoint(e.clientX, e.clientY));
        if (at < win.start || at > win.end) {
          docSel.current = { anchor: sel.anchor, head: at };
          reportSelection();
        }
      }
      followView();
      placeBubbleRef.current();
    },
    [syncFromArea, offsetAtPoint, reportSelection, followView],
  );

  // ---- drawing ---------------------------------------------------------------------------------

  const windowLines: number[] = [];
  for (let i = w.firstLine; i <= w.lastLine; i++) windowLines.push(i);
  const above = w.rowsAbove * lineH;
  const innerStyle = wrap && taWidth > 0 ? { width: taWidth } : undefined;
  const rowsOf = (i: number) => (layout.rows ? layout.rows[i + 1] - layout.rows[i] : 1);

  const hl = windowLines.map((i) => {
    // The plan holds rows of the lines around the view; a row is used only while it holds the line's text.
    const row = rowAt(plan, i);
    const spans = row && rowText(row) === lines[i] ? row.spans : null;
    return <HighlightLine key={i} text={lines[i]} spans={spans} last={i === lastIndex} />;
  });

  const spacer = <div style={{ height: above }} />;

  const segLayer = (cls: string, segsOf: (i: number) => Segment[]) => (
    <div className={`ed-text ed-layer ${cls}`} aria-hidden="true">
      <div className="ed-layer-inner" style={innerStyle} ref={layerRef} data-first={w.firstLine}>
        {spacer}
        {windowLines.map((i) => {
          const segs = segsOf(i);
          return <SegmentLine key={i} segs={segs} sig={segSig(segs)} last={i === lastIndex} />;
        })}
      </div>
    </div>
  );

  const gutterLines = windowLines.map((i) => (
    <GutterLine key={i} n={i + 1} err={!!diagGroups?.has(i)} height={rowsOf(i) * lineH} />
  ));

  const multi = cursors.length > 0;
  const rowStyle = { ["--ed-lh" as string]: `${lineH}px` };

  return (
    <div className="ed-row" style={rowStyle}>
      <div className="ed-gutter" aria-hidden="true">
        <div className="ed-gutter-inner" ref={gutterRef}>
          <div style={{ height: above }} />
          {gutterLines}
          <div style={{ height: w.rowsBelow * lineH }} />
        </div>
      </div>
      <div className={wrap ? "ed-main wrap" : "ed-main"} ref={mainRef}>
        {matches && matches.length > 0 &&
          segLayer("ed-match", (i) => matchSegments(lines[i], layout.starts[i], matches, activeMatch))}
        {sortedCursors && segLayer("ed-cursors", (i) => cursorSegments(lines[i], layout.starts[i], sortedCursors))}
        {tail && segLayer("ed-cursors ed-tail", (i) => cursorSegments(lines[i], layout.starts[i], tail))}
        {diagGroups && (
          <div className="ed-text ed-layer ed-diag" aria-hidden="true">
            <div className="ed-layer-inner" style={innerStyle} ref={layerRef} data-first={w.firstLine}>
              {spacer}
              {windowLines.map((i) => (
                <DiagnosticLine key={i} text={lines[i]} ranges={diagGroups.get(i)} last={i === lastIndex} />
              ))}
            </div>
          </div>
        )}
        <div className="ed-text ed-layer ed-hl" aria-hidden="true">
          <div className="ed-layer-inner" style={innerStyle} ref={layerRef} data-first={w.firstLine}>
            {spacer}
            {hl}
          </div>
        </div>
        <div className="ed-scroll" ref={scrollRef} onScroll={onScrollEvent}>
          <textarea
            ref={taRef}
            className={multi ? "ed-text ed-ta editor multi" : "ed-text ed-ta editor"}
            aria-label="Editor"
            wrap={wrap ? "soft" : "off"}
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            autoComplete="off"
            readOnly={props.readOnly}
            onInput={onInput}
            onMouseDown={onMouseDown}
            onMouseUp={onMouseUp}
          />
        </div>
        <span className="ed-text ed-measure" ref={measureRef} aria-hidden="true">
          0000000000
        </span>
        {drop && <div className="drop-caret" style={{ left: drop.x, top: drop.y, height: lineH }} />}
        <SelectionBubble at={bubble.at} actions={props.assistActions} />
      </div>
    </div>
  );
}

