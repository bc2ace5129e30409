// The text area's own events: selection changes (told to the frame), input (an edit of the
// window's text made into the document's), keys (the caret shown and the window placed before
// the editor's bindings see them; select-all takes the whole document) and input-method
// composition.
import { type MutableRefObject, type RefObject, useCallback, useEffect, useRef } from "react";
import type { Layout } from "./layout";
import type { AreaWindowState } from "./areaWindow";
import { NAV_KEYS } from "./keymap";
import { type DocSelection, type InputChange, clipped, lineAt, linesOf, selEnd, selStart } from "./textWindow";
import type { EditorViewProps } from "./viewTypes";

export interface AreaEventDeps {
  taRef: RefObject<HTMLTextAreaElement | null>;
  layoutRef: RefObject<Layout>;
  propsRef: RefObject<EditorViewProps>;
  buttonDown: RefObject<boolean>;
  composing: MutableRefObject<boolean>;
  lastInput: MutableRefObject<InputChange | null>;
  placeBubbleRef: RefObject<() => void>;
  area: AreaWindowState;
  revealOffset: (offset: number) => void;
  farFromView: (offset: number) => boolean;
}

export interface AreaEvents {
  /** Tells the frame the document selection (and places the selection bubble). */
  reportSelection(): void;
  /** The text area's input event. */
  onInput(): void;
}

export function useAreaEvents(d: AreaEventDeps): AreaEvents {
  const { taRef, layoutRef, propsRef, buttonDown, composing, lastInput, placeBubbleRef, revealOffset, farFromView } = d;
  const { areaWin, docSel, shownSel, syncing, syncFromArea, showSelection, windowAround, recordArea, areaEdit } =
    d.area;
  // The document selection when an edit began, kept when it reached outside the window.
  const editSel = useRef<DocSelection | null>(null);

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

  return { reportSelection, onInput };
}
