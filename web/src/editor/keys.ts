// The editor's own key bindings, decided as a pure function of the key and the editor's state.
// The view carries out the returned action; keys it does not take go to the text area.
import { keyName } from "../lib/keyEvent";
import { commentToken } from "./text";
import {
  type CursorEdit,
  type Selection,
  deleteBackward,
  deleteForward,
  moveSelections,
  occurrenceSelections,
  replaceSelections,
  selEnd,
  selStart,
  selectNextOccurrence,
} from "./selection";
import {
  INDENT,
  deleteLine,
  duplicateLine,
  indentBlock,
  insertIndent,
  moveLine,
  tabInsertsIndent,
  toggleLineComment,
} from "./lineOps";

export interface KeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
}

export interface KeyContext {
  text: string;
  /** The text area's selection start and end. */
  start: number;
  end: number;
  cursors: readonly Selection[];
  tabKey: string;
  /**
   * The text area's window of `text` (its text and document offset), when it holds that part of
   * the document: a multi-cursor edit whose entries all lie inside it is made from it alone.
   */
  area?: { text: string; start: number } | null;
}

export type KeyAction =
  /** Not taken: the text area (and the window-level handler) get the key. */
  | { kind: "pass" }
  /** Taken but nothing to do: the default is suppressed only. */
  | { kind: "block" }
  /** Multi-cursor mode ends; the key's default action proceeds (navigation keys). */
  | { kind: "clearPass" }
  /** Multi-cursor mode ends (Escape). */
  | { kind: "clear" }
  /** The cursor list becomes `cursors`; the text area selects anchor..head. */
  | { kind: "cursors"; cursors: Selection[]; anchor: number; head: number }
  /** A multi-cursor edit, applied through applyCursorEdit. */
  | { kind: "edit"; edit: CursorEdit }
  /** A multi-cursor edit inside the window: its text becomes `area`; cursors are document offsets. */
  | { kind: "areaEdit"; area: string; cursors: Selection[] }
  /** A single-selection commit: text, then select start..end; lastCaret becomes `caret`. */
  | { kind: "commit"; text: string; force: boolean; start: number; end: number; caret: number }
  | { kind: "toast"; message: string };

export const NO_COMMENT_MESSAGE = "No line comment for this language";

/** Keys that end multi-cursor mode and then move the text area's own caret. */
export const NAV_KEYS = new Set(["ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

const shiftSelection = (s: Selection, by: number): Selection => ({ anchor: s.anchor + by, head: s.head + by });

/**
 * A multi-cursor edit. When every entry lies inside the window, away from its ends (so that
 * Backspace and Delete stay in it), the edit is made from the window's text: a long document is
 * then not read on every key.
 */
function cursorEdit(ctx: KeyContext, list: readonly Selection[], edit: (text: string, list: readonly Selection[]) => CursorEdit): KeyAction {
  const a = ctx.area;
  if (a && list.every((s) => selStart(s) > a.start && selEnd(s) < a.start + a.text.length)) {
    const e = edit(a.text, list.map((s) => shiftSelection(s, -a.start)));
    return { kind: "areaEdit", area: e.text, cursors: e.cursors.map((s) => shiftSelection(s, a.start)) };
  }
  return { kind: "edit", edit: edit(ctx.text, list) };
}

/** Decide what a key press in the editor does. */
export function editorKeyAction(ev: KeyInput, ctx: KeyContext): KeyAction {
  if (ev.isComposing) return { kind: "pass" };
  const mod = ev.ctrlKey || ev.metaKey;
  const multi = ctx.cursors.length > 0;
  const { text, start, end } = ctx;
  const list: readonly Selection[] = multi ? ctx.cursors : [{ anchor: start, head: end }];

  // Only our own history runs: the text area's undo and redo never do.
  if (mod && !ev.altKey && (ev.code === "KeyZ" || ev.code === "KeyY")) return { kind: "block" };

  if (mod && ev.code === "KeyD") {
    const next = selectNextOccurrence(text, list);
    const last = next[next.length - 1];
    return { kind: "cursors", cursors: next, anchor: last.anchor, head: last.head };
  }
  if (mod && ev.shiftKey && ev.code === "KeyL") {
    const next = occurrenceSelections(text, list);
    const last = next[next.length - 1];
    return { kind: "cursors", cursors: next, anchor: last.anchor, head: last.head };
  }
  if (!multi && mod && ev.code === "Slash") {
    const token = commentToken(ctx.tabKey);
    if (token === null) return { kind: "toast", message: NO_COMMENT_MESSAGE };
    const r = toggleLineComment(text, start, end, token);
    if (!r) return { kind: "block" };
    return { kind: "commit", text: r.text, force: true, start: r.start, end: r.end, caret: r.end };
  }
  if (!multi && mod && ev.shiftKey && ev.code === "KeyK") {
    const r = deleteLine(text, end);
    return { kind: "commit", text: r.text, force: true, start: r.caret, end: r.caret, caret: r.caret };
  }
  if (!multi && ev.altKey && !mod && (ev.key === "ArrowUp" || ev.key === "ArrowDown")) {
    const r = ev.shiftKey ? duplicateLine(text, end) : moveLine(text, end, ev.key === "ArrowDown");
    if (!r) return { kind: "block" };
    return { kind: "commit", text: r.text, force: true, start: r.caret, end: r.caret, caret: r.caret };
  }
  if (keyName(ev) === "Tab" && !mod) {
    if (multi) {
      if (ev.shiftKey) return { kind: "block" };
      return cursorEdit(ctx, list, (t, l) => replaceSelections(t, l, INDENT));
    }
    if (tabInsertsIndent(text, start, end, ev.shiftKey)) {
      const r = insertIndent(text, start, end);
      return { kind: "commit", text: r.text, force: false, start: r.caret, end: r.caret, caret: r.caret };
    }
    const r = indentBlock(text, start, end, ev.shiftKey);
    if (!r) return { kind: "block" };
    return { kind: "commit", text: r.text, force: true, start: r.start, end: r.end, caret: r.start };
  }
  if (!multi) return { kind: "pass" };

  switch (ev.key) {
    case "Escape":
      return { kind: "clear" };
    case "Backspace":
      return cursorEdit(ctx, list, deleteBackward);
    case "Delete":
      return cursorEdit(ctx, list, deleteForward);
    case "Enter":
      return cursorEdit(ctx, list, (t, l) => replaceSelections(t, l, "\n"));
    case "ArrowLeft":
    case "ArrowRight": {
      const moved = moveSelections(text, list, ev.key === "ArrowLeft" ? -1 : 1, ev.shiftKey);
      const last = moved[moved.length - 1];
      return { kind: "cursors", cursors: moved, anchor: last.head, head: last.head };
    }
  }
  if (NAV_KEYS.has(ev.key)) return { kind: "clearPass" };
  // A character typed without Mod, and without Alt (Alt+letter is a shortcut on this platform).
  if (ev.key.length === 1 && !mod && !ev.altKey) {
    return cursorEdit(ctx, list, (t, l) => replaceSelections(t, l, ev.key));
  }
  return { kind: "pass" };
}
