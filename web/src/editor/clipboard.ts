// Copy, cut and paste where the text area cannot do them alone: it holds only a window of the
// document. A selection reaching outside the window is copied and cut from the document; a paste
// too large for the text area's editing path (which lays the whole pasted text out, seconds for a
// large one) is made through the model, and the caret after it is shown. A large copy made here
// keeps its text and leaves a token beside it on the clipboard: pasting it back reads the token
// instead of megabytes from the system clipboard (which the web view fetches slowly).
import { type RefObject, useEffect, useRef } from "react";
import { type Layout } from "./layout";
import {
  type AreaWindow,
  type DocSelection,
  type InputChange,
  clipped,
  documentAfterReplace,
  selEnd,
  selStart,
} from "./textWindow";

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

/** The clipboard type of the token a large copy made here leaves beside its text. */
export const COPY_TOKEN_TYPE = "application/x-vorpane-copy";

/** The last large copy made here: its text and the token left with it on the clipboard. */
let held: { token: string; text: string } | null = null;
let copies = 0;

/** The clipboard's text: the held copy's when the clipboard still holds that copy's token. */
function clipboardText(data: DataTransfer): string {
  if (held && data.types.includes(COPY_TOKEN_TYPE) && data.getData(COPY_TOKEN_TYPE) === held.token) return held.text;
  return data.getData("text/plain");
}

export function onClipboardEvent(e: ClipboardEvent, d: ClipboardDeps): void {
  if (!e.clipboardData) return;
  const sel = d.selection();
  const a = selStart(sel);
  const b = selEnd(sel);
  const l = d.layout();
  if (e.type === "paste") {
    const pasted = clipboardText(e.clipboardData);
    if (pasted.length <= LARGE_PASTE_UNITS) return;
    e.preventDefault();
    const r = documentAfterReplace(d.doc(), l.lines, l.starts, a, b, pasted);
    d.commit(r.text, a + pasted.length, r.change);
    return;
  }
  // Any copy or cut replaces what the clipboard held.
  held = null;
  const large = b - a > LARGE_PASTE_UNITS;
  if (!large && !clipped(d.win(), sel)) return;
  e.preventDefault();
  const text = d.doc();
  const part = text.slice(a, b);
  e.clipboardData.setData("text/plain", part);
  if (large) {
    held = {
      token: `${Date.now().toString(36)}-${(++copies).toString(36)}-${Math.random().toString(36).slice(2)}`,
      text: part,
    };
    e.clipboardData.setData(COPY_TOKEN_TYPE, held.token);
  }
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
