// Copy, cut and paste where the text area cannot do them alone: it holds only a window of the
// document. A selection reaching outside the window is copied and cut from the document; a paste
// too large for the text area's editing path (which lays the whole pasted text out, seconds for a
// large one) is made through the model, and the caret after it is shown.
import { type RefObject, useEffect, useRef } from "react";
import { type Layout } from "./layout";
import { type AreaWindow, type DocSelection, type InputChange, clipped, documentAfterReplace, selEnd, selStart } from "./textWindow";

/** Pastes of more UTF-16 code units than this skip the text area. */
export const LARGE_PASTE_UNITS = 1 << 16;

export interface ClipboardDeps {
  /** The document selection, brought up to date with the text area's. */
  selection(): DocSelection;
  win(): AreaWindow;
  doc(): string;
  layout(): Layout;
  /** The document became `text` with the caret at `caret`; `change` tells where; the caret is then shown. */
  commit(text: string, caret: number, change: InputChange): void;
}

export function onClipboardEvent(e: ClipboardEvent, d: ClipboardDeps): void {
  if (!e.clipboardData) return;
  const sel = d.selection();
  const a = selStart(sel);
  const b = selEnd(sel);
  const l = d.layout();
  if (e.type === "paste") {
    const pasted = e.clipboardData.getData("text/plain");
    if (pasted.length <= LARGE_PASTE_UNITS) return;
    e.preventDefault();
    const r = documentAfterReplace(d.doc(), l.lines, l.starts, a, b, pasted);
    d.commit(r.text, a + pasted.length, r.change);
    return;
  }
  if (!clipped(d.win(), sel)) return;
  e.preventDefault();
  const text = d.doc();
  e.clipboardData.setData("text/plain", text.slice(a, b));
  if (e.type === "cut") {
    const r = documentAfterReplace(text, l.lines, l.starts, a, b, "");
    d.commit(r.text, a, r.change);
  }
}

/** Copy, cut and paste of the text area, made as above. */
export function useClipboard(taRef: RefObject<HTMLTextAreaElement | null>, deps: ClipboardDeps): void {
  const current = useRef(deps);
  current.current = deps;
  useEffect(() => {
    const ta = taRef.current;
    if (!ta) return;
    const on = (e: Event) => onClipboardEvent(e as ClipboardEvent, current.current);
    for (const type of ["copy", "cut", "paste"]) ta.addEventListener(type, on);
    return () => {
      for (const type of ["copy", "cut", "paste"]) ta.removeEventListener(type, on);
    };
  }, [taRef]);
}
