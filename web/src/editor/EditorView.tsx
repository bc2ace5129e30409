// The code editor on screen: a real text area with transparent text over drawn layers (find
// matches, multi-cursor marks, diagnostics, highlighted text) and a gutter of line numbers. Only
// the rows near the visible part are drawn in any layer; the layers follow the text area's
// scroll position by transform, so they never depend on the length of their own lines.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import "./editor.css";
import type { Diagnostic, RenderPlan, SelectionInfo } from "../lib/types";
import { snapOffset } from "./text";
import type { Selection } from "./selection";
import {
  type Layout,
  type MatchRange,
  type Range,
  type Segment,
  RowTexts,
  alignPlanRows,
  cursorSegments,
  diagnosticSegments,
  groupDiagnostics,
  lineOfRow,
  makeLayout,
  matchSegments,
  offsetAtCell,
  planRowFor,
  positionOf,
  renderWindow,
  sortCursors,
} from "./layout";
import { shortcutLabel } from "../lib/shortcut";
import { useTextMetrics } from "./metrics";

export const PAD_TOP = 8;
export const PAD_LEFT = 14;
const WINDOW_SLACK = 10;
const DRAG_THRESHOLD = 3;
const BUBBLE_WIDTH = 172;

export type { SelectionInfo };

export interface Viewport {
  first: number;
  visible: number;
}

export interface AssistActions {
  explain: () => void;
  fix: () => void;
  edit: () => void;
}

export interface EditorViewProps {
  text: string;
  plan: RenderPlan;
  lineH?: number;
  wrap?: boolean;
  diagnostics?: readonly Diagnostic[];
  matches?: readonly MatchRange[];
  activeMatch?: number;
  cursors: readonly Selection[];
  reveal?: { line: number; n: number };
  selPos?: { start: number; end: number; n: number };
  /** A change of this number gives the text area the focus (its selection stays). */
  focusN?: number;
  scrollLine?: { line: number; n: number };
  assistActions?: AssistActions;
  bubbleSuppressed?: boolean;
  onChange: (text: string, caret: number) => void;
  onKeyDown?: (ev: KeyboardEvent, ta: HTMLTextAreaElement) => void;
  onAltClick?: (offset: number, remembered: number) => void;
  onCollapse?: () => void;
  onTextDrag?: (start: number, end: number, drop: number, copy: boolean) => void;
  onSelectionChange?: (info: SelectionInfo) => void;
  onViewport?: (vp: Viewport) => void;
}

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

// ---- the text area's value ------------------------------------------------------------------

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
 * of a long text is instead made through the editing path at that region (the text area's own history is never
 * used: its undo and redo are blocked). The caller's selection request follows.
 */
export function syncValue(ta: HTMLTextAreaElement, text: string): void {
  const old = ta.value;
  const short = Math.min(old.length, text.length);
  let p = 0;
  const BLOCK = 256;
  while (p + BLOCK <= short && old.slice(p, p + BLOCK) === text.slice(p, p + BLOCK)) p += BLOCK;
  while (p < short && old.charCodeAt(p) === text.charCodeAt(p)) p++;
  let q = 0;
  const room = short - p;
  while (q < room && old.charCodeAt(old.length - 1 - q) === text.charCodeAt(text.length - 1 - q)) q++;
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
  const mainRef = useRef<HTMLDivElement>(null);
  const measureRef = useRef<HTMLSpanElement>(null);
  const gutterRef = useRef<HTMLDivElement>(null);
  const layersRef = useRef(new Set<HTMLDivElement>());
  const [taWidth, setTaWidth] = useState(0);
  const [win, setWin] = useState({ first: 0, count: 60 });
  const [drop, setDrop] = useState<{ x: number; y: number } | null>(null);
  const [bubble, setBubble] = useState<{ x: number; y: number } | null>(null);
  const buttonDown = useRef(false);
  const altRemembered = useRef(0);
  const dragging = useRef(false);
  const propsRef = useRef(props);
  propsRef.current = props;

  const { charW, widths } = useTextMetrics(measureRef);
  // The wrap width in columns, fractional: wide characters take measured, uneven widths.
  const columns = wrap && taWidth > 0 ? Math.max(4, (taWidth - 2 * PAD_LEFT) / charW) : 0;

  // Lines, their starts and the wrap row table, reusing the row counts of unchanged lines.
  const prevLayout = useRef<Layout | undefined>(undefined);
  const lines = useMemo(() => text.split("\n"), [text]);
  const layout = useMemo(() => {
    const l = makeLayout(lines, columns, prevLayout.current, widths);
    prevLayout.current = l;
    return l;
  }, [lines, columns, widths]);
  const layoutRef = useRef(layout);
  layoutRef.current = layout;

  const rowTexts = useMemo(() => new RowTexts(plan.rows), [plan]);
  const alignment = useMemo(() => alignPlanRows(rowTexts, lines), [rowTexts, lines]);
  const diagGroups = useMemo(
    () => (diagnostics && diagnostics.length ? groupDiagnostics(diagnostics) : null),
    [diagnostics],
  );
  const sortedCursors = useMemo(() => (cursors.length ? sortCursors(cursors) : null), [cursors]);

  const w = renderWindow(layout, win.first, win.count);
  const lastIndex = lines.length - 1;

  // ---- scrolling -------------------------------------------------------------------------------

  const applyScroll = useCallback(() => {
    const ta = taRef.current;
    if (!ta) return;
    const t = `translate(${-ta.scrollLeft}px, ${-ta.scrollTop}px)`;
    for (const el of layersRef.current) el.style.transform = t;
    if (gutterRef.current) gutterRef.current.style.transform = `translateY(${-ta.scrollTop}px)`;
  }, []);

  const reportViewport = useCallback(() => {
    const ta = taRef.current;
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
    const ta = taRef.current;
    if (!ta) return;
    applyScroll();
    const lh = propsRef.current.lineH ?? 21;
    const top = Math.floor(ta.scrollTop / lh);
    const shown = Math.ceil(ta.clientHeight / lh);
    setWin((cur) => (Math.abs(top - cur.first) > WINDOW_SLACK || shown > cur.count ? { first: top, count: shown } : cur));
    reportViewport();
    placeBubbleRef.current();
  }, [applyScroll, reportViewport]);

  const layerRef = useCallback((el: HTMLDivElement | null) => {
    // Layers come and go (matches, cursors, diagnostics); keep the live ones in the set.
    if (el) {
      layersRef.current.add(el);
      const ta = taRef.current;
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
    const ta = taRef.current;
    if (!ta) return;
    const top = Math.floor(ta.scrollTop / lineH);
    const shown = Math.ceil(ta.clientHeight / lineH);
    setWin({ first: top, count: shown });
    reportViewport();
  }, [lines.length, lineH, reportViewport]);

  // ---- measuring (the character widths: metrics.ts) ---------------------------------------------

  useLayoutEffect(() => {
    const ta = taRef.current;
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

  const syncing = useRef(false);
  useLayoutEffect(() => {
    const ta = taRef.current;
    if (ta && ta.value !== text) {
      syncing.current = true;
      try {
        syncValue(ta, text);
      } finally {
        syncing.current = false;
      }
    }
  }, [text]);

  // ---- positions -------------------------------------------------------------------------------

  const revealOffset = useCallback(
    (offset: number) => {
      const ta = taRef.current;
      if (!ta) return;
      const y = positionOf(layoutRef.current, offset).row * lineH;
      if (y < ta.scrollTop || y > ta.scrollTop + ta.clientHeight - lineH) {
        ta.scrollTop = Math.max(0, y - ta.clientHeight / 2);
      }
      handleScroll();
    },
    [lineH, handleScroll],
  );

  const offsetAtPoint = useCallback(
    (x: number, y: number) => {
      const ta = taRef.current!;
      const r = ta.getBoundingClientRect();
      const row = (y - r.top - PAD_TOP + ta.scrollTop) / lineH;
      const col = (x - r.left - PAD_LEFT + ta.scrollLeft) / charW;
      return offsetAtCell(layoutRef.current, row, Math.max(0, col));
    },
    [lineH, charW],
  );

  const pointAtOffset = useCallback(
    (offset: number) => {
      const ta = taRef.current!;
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
      if (ta.value !== propsRef.current.text) {
        syncing.current = true;
        try {
          syncValue(ta, propsRef.current.text);
        } finally {
          syncing.current = false;
        }
      }
      ta.focus({ preventScroll: true });
      // Never select from or to the middle of a surrogate pair.
      const text = propsRef.current.text;
      const a = snapOffset(text, Math.min(start, end));
      const b = snapOffset(text, Math.max(start, end));
      ta.setSelectionRange(a, b);
      revealOffset(at);
    },
    [revealOffset],
  );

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
    const ta = taRef.current;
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

  const placeBubble = useCallback(() => {
    const ta = taRef.current;
    const p = propsRef.current;
    if (
      !ta ||
      !p.assistActions ||
      p.bubbleSuppressed ||
      p.cursors.length > 0 ||
      buttonDown.current ||
      ta.selectionStart === ta.selectionEnd
    ) {
      setBubble(null);
      return;
    }
    const pos = positionOf(layoutRef.current, ta.selectionStart);
    const x = Math.max(4, Math.min(PAD_LEFT + pos.column * charW - ta.scrollLeft, ta.clientWidth - BUBBLE_WIDTH));
    const y0 = PAD_TOP + pos.row * lineH - ta.scrollTop;
    setBubble({ x, y: y0 - 30 < 2 ? y0 + lineH + 4 : y0 - 30 });
  }, [charW, lineH]);
  placeBubbleRef.current = placeBubble;
  useEffect(() => {
    if (props.bubbleSuppressed || cursors.length > 0) setBubble(null);
  }, [props.bubbleSuppressed, cursors.length]);

  // ---- events of the text area -----------------------------------------------------------------

  const reportSelection = useCallback(() => {
    const ta = taRef.current;
    if (!ta) return;
    const start = ta.selectionStart;
    const end = ta.selectionEnd;
    propsRef.current.onSelectionChange?.({ text: ta.value.slice(start, end), start, end });
    if (!buttonDown.current) placeBubbleRef.current();
  }, []);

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
    };
    ta.addEventListener("beforeinput", onBeforeInput);
    const onKey = (e: KeyboardEvent) => propsRef.current.onKeyDown?.(e, ta);
    ta.addEventListener("keydown", onKey);
    return () => {
      ta.removeEventListener("selectionchange", onSel);
      ta.removeEventListener("select", onSel);
      document.removeEventListener("selectionchange", onSel);
      ta.removeEventListener("beforeinput", onBeforeInput);
      ta.removeEventListener("keydown", onKey);
    };
  }, [reportSelection]);

  const onInput = useCallback(() => {
    const ta = taRef.current!;
    if (syncing.current) return;
    propsRef.current.onChange(ta.value, ta.selectionStart);
  }, []);

  const startDrag = useCallback(
    (e: React.MouseEvent<HTMLTextAreaElement>, start: number, end: number) => {
      const ta = taRef.current!;
      e.preventDefault();
      ta.focus({ preventScroll: true });
      dragging.current = true;
      setBubble(null);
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
          ta.setSelectionRange(at, at);
          reportSelection();
        }
      };
      window.addEventListener("mousemove", onMove, true);
      window.addEventListener("mouseup", onUp, true);
      window.addEventListener("keydown", onKeyDown, true);
    },
    [offsetAtPoint, pointAtOffset, reportSelection],
  );

  const onMouseDown = useCallback(
    (e: React.MouseEvent<HTMLTextAreaElement>) => {
      const ta = taRef.current!;
      buttonDown.current = true;
      setBubble(null);
      if (e.altKey) altRemembered.current = ta.selectionStart;
      const p = propsRef.current;
      if (e.button !== 0 || e.altKey || e.shiftKey || p.cursors.length > 0 || !p.onTextDrag) return;
      const start = ta.selectionStart;
      const end = ta.selectionEnd;
      if (start === end) return;
      const at = offsetAtPoint(e.clientX, e.clientY);
      if (at >= start && at < end) startDrag(e, start, end);
    },
    [offsetAtPoint, startDrag],
  );

  const onMouseUp = useCallback((e: React.MouseEvent<HTMLTextAreaElement>) => {
    const ta = taRef.current!;
    buttonDown.current = false;
    if (dragging.current) return;
    const p = propsRef.current;
    if (e.altKey) p.onAltClick?.(ta.selectionStart, altRemembered.current);
    else if (p.cursors.length > 0) p.onCollapse?.();
    placeBubbleRef.current();
  }, []);

  // ---- drawing ---------------------------------------------------------------------------------

  const windowLines: number[] = [];
  for (let i = w.firstLine; i <= w.lastLine; i++) windowLines.push(i);
  const above = w.rowsAbove * lineH;
  const innerStyle = wrap && taWidth > 0 ? { width: taWidth } : undefined;
  const rowsOf = (i: number) => (layout.rows ? layout.rows[i + 1] - layout.rows[i] : 1);

  const hl = windowLines.map((i) => {
    const r = planRowFor(alignment, lines.length, i);
    const row = r >= 0 && r < plan.rows.length && rowTexts.at(r) === lines[i] ? plan.rows[r] : null;
    return <HighlightLine key={i} text={lines[i]} spans={row ? row.spans : null} last={i === lastIndex} />;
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
        <textarea
          ref={taRef}
          className={multi ? "ed-text ed-ta editor multi" : "ed-text ed-ta editor"}
          aria-label="Editor"
          wrap={wrap ? "soft" : "off"}
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          autoComplete="off"
          onInput={onInput}
          onScroll={handleScroll}
          onMouseDown={onMouseDown}
          onMouseUp={onMouseUp}
        />
        <span className="ed-text ed-measure" ref={measureRef} aria-hidden="true">
          0000000000
        </span>
        {drop && <div className="drop-caret" style={{ left: drop.x, top: drop.y, height: lineH }} />}
        {bubble && props.assistActions && (
          <div className="sel-bubble" style={{ left: bubble.x, top: bubble.y }} onMouseDown={(e) => e.preventDefault()}>
            <button type="button" title={`Explain (${shortcutLabel("⌘E")})`} onClick={props.assistActions.explain}>
              Explain
            </button>
            <button type="button" title={`Fix (${shortcutLabel("⇧⌘E")})`} onClick={props.assistActions.fix}>
              Fix
            </button>
            <button type="button" title={`Edit (${shortcutLabel("⌘I")})`} onClick={props.assistActions.edit}>
              Edit
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

