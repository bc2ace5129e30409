// Pointer gestures on the text area: dragging a selection to move it (Alt copies; Escape cancels)
// with a drop caret where it would land, the part of a selection being dragged beyond the text
// area's window drawn until the button is let go, Alt+click for another cursor, a click ending
// multi-cursor mode, and a selection dragged past the window's edge ending where the button was
// let go.
import { type RefObject, useCallback, useRef, useState } from "react";
import { snapOffset } from "./text";
import { type Layout, type SortedCursor, sortCursors } from "./layout";
import type { AreaWindowState } from "./areaWindow";
import { dragTail, lineAt, selEnd, selStart } from "./textWindow";
import type { EditorViewProps } from "./viewTypes";

/** How far (in pixels) the pointer moves before a press on a selection becomes a drag. */
const DRAG_THRESHOLD = 3;

export interface PointerDeps {
  taRef: RefObject<HTMLTextAreaElement | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  layoutRef: RefObject<Layout>;
  propsRef: RefObject<EditorViewProps>;
  buttonDown: RefObject<boolean>;
  placeBubbleRef: RefObject<() => void>;
  hideBubble: () => void;
  area: AreaWindowState;
  offsetAtPoint: (x: number, y: number) => number;
  pointAtOffset: (offset: number) => { x: number; y: number };
  reportSelection: () => void;
}

export interface Pointer {
  /** Where a dragged selection would be dropped, while dragging. */
  drop: { x: number; y: number } | null;
  /** The part of a selection being dragged that lies beyond the text area's window. */
  tail: SortedCursor[] | null;
  onMouseDown(e: React.MouseEvent<HTMLTextAreaElement>): void;
  onMouseUp(e: React.MouseEvent<HTMLTextAreaElement>): void;
}

export function usePointer(d: PointerDeps): Pointer {
  const {
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    buttonDown,
    placeBubbleRef,
    hideBubble,
    offsetAtPoint,
    pointAtOffset,
    reportSelection,
  } = d;
  const { areaWin, docSel, syncFromArea, showSelection, windowAround, followView } = d.area;
  const [drop, setDrop] = useState<{ x: number; y: number } | null>(null);
  const [tail, setTail] = useState<SortedCursor[] | null>(null);
  const altRemembered = useRef(0);
  const dragging = useRef(false);

  const startDrag = useCallback(
    (e: React.MouseEvent<HTMLTextAreaElement>, start: number, end: number) => {
      const ta = taRef.current!;
      e.preventDefault();
      ta.focus({ preventScroll: true });
      dragging.current = true;
      hideBubble();
      const x0 = e.clientX;
      const y0 = e.clientY;
      let moved = false;
      let cancelled = false;
      const offsetAt = (ev: MouseEvent) => snapOffset(propsRef.current.text, offsetAtPoint(ev.clientX, ev.clientY));
      const onMove = (ev: MouseEvent) => {
        if (cancelled) return;
        if (!moved && (Math.abs(ev.clientX - x0) > DRAG_THRESHOLD || Math.abs(ev.clientY - y0) > DRAG_THRESHOLD))
          moved = true;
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
    [offsetAtPoint, pointAtOffset, reportSelection, windowAround, showSelection, hideBubble],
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
      hideBubble();
      if (e.altKey) altRemembered.current = selStart(sel);
      const p = propsRef.current;
      if (e.button !== 0 || e.altKey || p.cursors.length > 0) return;
      const start = selStart(sel);
      const end = selEnd(sel);
      const at = offsetAtPoint(e.clientX, e.clientY);
      if (!e.shiftKey && p.onTextDrag && start !== end && at >= start && at < end) startDrag(e, start, end);
      else trackTail();
    },
    [offsetAtPoint, startDrag, syncFromArea, trackTail, hideBubble],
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

  return { drop, tail, onMouseDown, onMouseUp };
}
