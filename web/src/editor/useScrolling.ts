// Scrolling and the text window: the layers and the gutter follow the scroller's position by
// transform; the render window (the lines drawn in every layer) follows the rows in view; the
// viewport is reported; the text area's window (areaWindow.ts) follows the view. Also the
// positions read against the scroller: a document offset to a point and back, and an offset
// brought into view.
import { type MutableRefObject, type RefObject, useCallback, useLayoutEffect, useRef, useState } from "react";
import { type Layout, offsetAtCell, positionOf } from "./layout";
import { type AreaWindowState, PAD_LEFT, PAD_TOP, useAreaWindow } from "./areaWindow";
import type { ComposedDoc, InputChange } from "./textWindow";
import type { Viewport } from "./viewTypes";
import { type RowsInView, linesInView, rowsInView } from "./viewRows";

/** The render window is set again when the view's first row moves by more rows than this. */
const WINDOW_SLACK = 10;

export interface ScrollingDeps {
  taRef: RefObject<HTMLTextAreaElement | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  layoutRef: RefObject<Layout>;
  propsRef: RefObject<{ text: string; lineH?: number; onViewport?: (vp: Viewport) => void }>;
  charWRef: RefObject<number>;
  /** The layout of this render. */
  layout: Layout;
  lineH: number;
  buttonDown: RefObject<boolean>;
  composing: RefObject<boolean>;
  composed: MutableRefObject<ComposedDoc | null>;
  lastInput: MutableRefObject<InputChange | null>;
  /** Places the selection bubble again (it follows scrolling). */
  placeBubbleRef: RefObject<() => void>;
}

export interface Scrolling {
  /** The render window: its first row and how many rows it covers. */
  win: { first: number; count: number };
  gutterRef: RefObject<HTMLDivElement | null>;
  /** The ref of every layer's inner box. */
  layerRef: (el: HTMLDivElement | null) => void;
  handleScroll(): void;
  /** The scroller's scroll event. */
  onScrollEvent(): void;
  /** The text area's window. */
  area: AreaWindowState;
}

export function useScrolling(d: ScrollingDeps): Scrolling {
  const {
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    charWRef,
    buttonDown,
    composing,
    composed,
    lastInput,
    placeBubbleRef,
  } = d;
  const gutterRef = useRef<HTMLDivElement>(null);
  const layersRef = useRef(new Set<HTMLDivElement>());
  const [win, setWin] = useState({ first: 0, count: 60 });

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
    return linesInView(l, rowsInView(sc, propsRef.current.lineH ?? 21));
  }, []);

  // ---- the text area's window (areaWindow.ts) -----------------------------------------------------

  const area = useAreaWindow({
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    charWRef,
    viewLines,
    buttonDown,
    composing,
    composed,
    lastInput,
  });
  const { followView } = area;

  // `rows`, when the caller has just read them (before writing the layers' positions, so that no
  // second read waits for a new layout).
  const reportViewport = useCallback((rows?: RowsInView) => {
    const ta = scrollRef.current;
    if (!ta) return;
    const [first, last] = linesInView(layoutRef.current, rows ?? rowsInView(ta, propsRef.current.lineH ?? 21));
    propsRef.current.onViewport?.({ first, visible: Math.max(1, last - first + 1) });
  }, []);

  const handleScroll = useCallback(() => {
    const ta = scrollRef.current;
    if (!ta) return;
    const rows = rowsInView(ta, propsRef.current.lineH ?? 21);
    applyScroll();
    const { top, shown } = rows;
    setWin((cur) =>
      Math.abs(top - cur.first) > WINDOW_SLACK || shown > cur.count ? { first: top, count: shown } : cur,
    );
    reportViewport(rows);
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
  useLayoutEffect(applyScroll, [win, applyScroll, d.layout]);

  // When the number of lines changes, report the viewport and set the window at once.
  const lineCount = d.layout.lines.length;
  const lineH = d.lineH;
  const lineCountRef = useRef(lineCount);
  useLayoutEffect(() => {
    if (lineCountRef.current === lineCount) return;
    lineCountRef.current = lineCount;
    const ta = scrollRef.current;
    if (!ta) return;
    const { top, shown } = rowsInView(ta, lineH);
    setWin({ first: top, count: shown });
    reportViewport();
  }, [lineCount, lineH, reportViewport]);

  return { win, gutterRef, layerRef, handleScroll, onScrollEvent, area };
}

export interface Positions {
  /** Scrolls an offset into view (to the middle) when it is not in view. */
  revealOffset(offset: number): void;
  /** An offset more than a row above or below the view (one row off is the web view's to show). */
  farFromView(offset: number): boolean;
  /** The document offset at a point of the window. */
  offsetAtPoint(x: number, y: number): number;
  /** Where an offset is drawn, in the main area. */
  pointAtOffset(offset: number): { x: number; y: number };
}

export function usePositions(d: {
  scrollRef: RefObject<HTMLDivElement | null>;
  layoutRef: RefObject<Layout>;
  lineH: number;
  charW: number;
  handleScroll: () => void;
}): Positions {
  const { scrollRef, layoutRef, lineH, charW, handleScroll } = d;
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

  const farFromView = useCallback(
    (offset: number) => {
      const sc = scrollRef.current;
      if (!sc) return false;
      const row = positionOf(layoutRef.current, offset).row;
      const { top, shown } = rowsInView(sc, lineH);
      return row < top - 1 || row > top + shown;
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

  return { revealOffset, farFromView, offsetAtPoint, pointAtOffset };
}
