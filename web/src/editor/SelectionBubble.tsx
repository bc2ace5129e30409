// The selection bubble: the assistant's three actions just above the selection (below it at the
// top of the view). It follows the selection: placed again on every selection notification, at
// every mouse-up, on scrolling and after every key in the text area (a key that moves the caret
// may not notify), hidden while the selection is empty, a mouse button is down, the frame
// suppresses it or there are several cursors, gone when the text changes under it (an edit,
// Format Document) and closed by Escape until the selection changes (a notification of the same
// selection coming late, or a scroll, does not bring it back).
import { type RefObject, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { shortcutLabel } from "../lib/shortcut";
import { useEscape } from "../lib/escape";
import { type Layout, positionOf } from "./layout";
import { PAD_LEFT, PAD_TOP } from "./areaWindow";
import { type DocSelection, selStart } from "./textWindow";
import type { AssistActions } from "./viewTypes";

const BUBBLE_WIDTH = 172;

export interface BubbleDeps {
  taRef: RefObject<HTMLTextAreaElement | null>;
  scrollRef: RefObject<HTMLDivElement | null>;
  layoutRef: RefObject<Layout>;
  propsRef: RefObject<{ assistActions?: AssistActions; bubbleSuppressed?: boolean; cursors: readonly unknown[] }>;
  /** The document selection, and how to bring it up to date with the text area's. */
  docSel: RefObject<DocSelection>;
  syncFromArea: () => DocSelection;
  buttonDown: RefObject<boolean>;
  text: string;
  charW: number;
  lineH: number;
  suppressed: boolean;
  multi: boolean;
}

export interface Bubble {
  /** Where the bubble shows, in the main area; null while hidden. */
  at: { x: number; y: number } | null;
  /** Shows the bubble over the current document selection, or hides it when it may not show. */
  place(): void;
  hide(): void;
}

export function useSelectionBubble(d: BubbleDeps): Bubble {
  const { taRef, scrollRef, layoutRef, propsRef, docSel, syncFromArea, buttonDown, charW, lineH } = d;
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  // The selection the bubble was last placed for: a key that leaves it as it was (Escape, Shift)
  // leaves the bubble as it was.
  const placedFor = useRef<DocSelection | null>(null);
  // The selection Escape closed the bubble over.
  const closedFor = useRef<DocSelection | null>(null);
  const hide = useCallback(() => setAt(null), []);
  const close = useCallback(() => {
    closedFor.current = { ...docSel.current };
    setAt(null);
  }, []);

  const place = useCallback(() => {
    const sc = scrollRef.current;
    const p = propsRef.current;
    const sel = docSel.current;
    placedFor.current = { ...sel };
    const closed = closedFor.current;
    if (closed && (closed.anchor !== sel.anchor || closed.head !== sel.head)) closedFor.current = null;
    if (
      !sc ||
      !p.assistActions ||
      p.bubbleSuppressed ||
      p.cursors.length > 0 ||
      buttonDown.current ||
      sel.anchor === sel.head ||
      closedFor.current
    ) {
      setAt(null);
      return;
    }
    const pos = positionOf(layoutRef.current, selStart(sel));
    const x = Math.max(4, Math.min(PAD_LEFT + pos.column * charW - sc.scrollLeft, sc.clientWidth - BUBBLE_WIDTH));
    const y0 = PAD_TOP + pos.row * lineH - sc.scrollTop;
    setAt({ x, y: y0 - 30 < 2 ? y0 + lineH + 4 : y0 - 30 });
  }, [charW, lineH]);

  useEffect(() => {
    if (d.suppressed || d.multi) setAt(null);
  }, [d.suppressed, d.multi]);

  // The text changed under the bubble: it shows again at the next selection notification.
  useLayoutEffect(() => setAt(null), [d.text]);

  // After each key the bubble is where the selection now is (or gone with it).
  useEffect(() => {
    const ta = taRef.current;
    if (!ta) return;
    const onKeyUp = () => {
      const sel = syncFromArea();
      const last = placedFor.current;
      if (!last || last.anchor !== sel.anchor || last.head !== sel.head) place();
    };
    ta.addEventListener("keyup", onKeyUp);
    return () => ta.removeEventListener("keyup", onKeyUp);
  }, [syncFromArea, place]);

  useEscape(at !== null, close);

  return { at, place, hide };
}

/** The bubble's buttons; pressing one takes neither the focus nor the selection from the text area. */
export function SelectionBubble({ at, actions }: { at: { x: number; y: number } | null; actions?: AssistActions }) {
  if (!at || !actions) return null;
  return (
    <div className="sel-bubble" style={{ left: at.x, top: at.y }} onMouseDown={(e) => e.preventDefault()}>
      <button type="button" title={`Explain (${shortcutLabel("⌘E")})`} onClick={actions.explain}>
        Explain
      </button>
      <button type="button" title={`Fix (${shortcutLabel("⇧⌘E")})`} onClick={actions.fix}>
        Fix
      </button>
      <button type="button" title={`Edit (${shortcutLabel("⌘I")})`} onClick={actions.edit}>
        Edit
      </button>
    </div>
  );
}
