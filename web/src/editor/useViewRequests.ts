// The text area's value kept with the document (and the clipboard, which works on the document
// where the text area holds only a window of it), and the requests the frame makes of the view,
// each carried out once: reveal a line, select a range, take the focus, scroll to a line, show
// the active match. The document behind the text area is offered to tests and tools.
import { type MutableRefObject, type RefObject, useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { type Layout, type MatchRange, rowOfLine, snapInLayout } from "./layout";
import type { AreaWindowState } from "./areaWindow";
import { useClipboard } from "./clipboard";
import { type InputChange, lineAt, linesOf, selEnd, selStart } from "./textWindow";
import type { EditorDocumentAccess, EditorViewProps } from "./viewTypes";

export interface ViewRequestDeps {
  taRef: RefObject<HTMLTextAreaElement | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  layoutRef: RefObject<Layout>;
  propsRef: RefObject<EditorViewProps>;
  composing: RefObject<boolean>;
  lastInput: MutableRefObject<InputChange | null>;
  area: AreaWindowState;
  revealOffset: (offset: number) => void;
  handleScroll: () => void;
  /** This render's props. */
  props: EditorViewProps;
  lineH: number;
  activeMatch: number;
}

export function useViewRequests(d: ViewRequestDeps): void {
  const {
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    composing,
    lastInput,
    revealOffset,
    handleScroll,
    props,
    lineH,
    activeMatch,
  } = d;
  const { areaWin, docSel, placeArea, syncFromArea, showSelection, syncArea, windowAround } = d.area;
  const { text, matches } = props;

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
        return {
          text: propsRef.current.text,
          start: selStart(sel),
          end: selEnd(sel),
          windowStart: w.start,
          windowLine: w.firstLine,
        };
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
    ta.scrollTop = Math.max(0, rowOfLine(layoutRef.current, req.line) * lineH);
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
}
