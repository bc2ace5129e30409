// The editor's own key bindings as data: which key, modifiers and mode (one selection or several
// cursors) run which editing command, decided as a pure function of the key and the editor's
// state. The view carries out the returned action; keys it does not take go to the text area.
import { held, keyName, patternMatches, type KeyPattern } from "../lib/keyEvent";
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
function cursorEdit(
  ctx: KeyContext,
  list: readonly Selection[],
  edit: (text: string, list: readonly Selection[]) => CursorEdit,
): KeyAction {
  const a = ctx.area;
  if (a && list.every((s) => selStart(s) > a.start && selEnd(s) < a.start + a.text.length)) {
    const e = edit(
      a.text,
      list.map((s) => shiftSelection(s, -a.start)),
    );
    return { kind: "areaEdit", area: e.text, cursors: e.cursors.map((s) => shiftSelection(s, a.start)) };
  }
  return { kind: "edit", edit: edit(ctx.text, list) };
}

type Command = (ev: KeyInput, ctx: KeyContext, list: readonly Selection[]) => KeyAction;

/** The cursor list becomes `next`; the text area selects its last entry. */
function toCursors(next: Selection[]): KeyAction {
  const last = next[next.length - 1];
  return { kind: "cursors", cursors: next, anchor: last.anchor, head: last.head };
}

/** Multi-cursor arrows: every entry moves by a character (Shift extends it); the text area shows the last caret. */
function moveCursors(ctx: KeyContext, list: readonly Selection[], by: -1 | 1, extend: boolean): KeyAction {
  const moved = moveSelections(ctx.text, list, by, extend);
  const last = moved[moved.length - 1];
  return { kind: "cursors", cursors: moved, anchor: last.head, head: last.head };
}

/** Tab and Shift+Tab at one selection: an indent at a caret or inside a line, else the block's lines indented or outdented. */
function tabAtSelection(ctx: KeyContext, outdent: boolean): KeyAction {
  const { text, start, end } = ctx;
  if (tabInsertsIndent(text, start, end, outdent)) {
    const r = insertIndent(text, start, end);
    return { kind: "commit", text: r.text, force: false, start: r.caret, end: r.caret, caret: r.caret };
  }
  const r = indentBlock(text, start, end, outdent);
  if (!r) return { kind: "block" };
  return { kind: "commit", text: r.text, force: true, start: r.start, end: r.end, caret: r.start };
}

/** The line under the selection's end moved down or up, or (with Shift) duplicated. */
function lineMove(ctx: KeyContext, ev: KeyInput): KeyAction {
  const r = ev.shiftKey ? duplicateLine(ctx.text, ctx.end) : moveLine(ctx.text, ctx.end, keyName(ev) === "ArrowDown");
  if (!r) return { kind: "block" };
  return { kind: "commit", text: r.text, force: true, start: r.caret, end: r.caret, caret: r.caret };
}

/** The editing commands the bindings name. */
const COMMANDS = {
  /** Taken with nothing to do (the text area's own undo and redo never run). */
  block: () => ({ kind: "block" }),
  selectNextOccurrence: (_ev, ctx, list) => toCursors(selectNextOccurrence(ctx.text, list)),
  selectAllOccurrences: (_ev, ctx, list) => toCursors(occurrenceSelections(ctx.text, list)),
  toggleLineComment: (_ev, ctx) => {
    const token = commentToken(ctx.tabKey);
    if (token === null) return { kind: "toast", message: NO_COMMENT_MESSAGE };
    const r = toggleLineComment(ctx.text, ctx.start, ctx.end, token);
    if (!r) return { kind: "block" };
    return { kind: "commit", text: r.text, force: true, start: r.start, end: r.end, caret: r.end };
  },
  deleteLine: (_ev, ctx) => {
    const r = deleteLine(ctx.text, ctx.end);
    return { kind: "commit", text: r.text, force: true, start: r.caret, end: r.caret, caret: r.caret };
  },
  moveLine: (ev, ctx) => lineMove(ctx, ev),
  indent: (_ev, ctx) => tabAtSelection(ctx, false),
  outdent: (_ev, ctx) => tabAtSelection(ctx, true),
  indentCursors: (_ev, ctx, list) => cursorEdit(ctx, list, (t, l) => replaceSelections(t, l, INDENT)),
  clearCursors: () => ({ kind: "clear" }),
  deleteBackward: (_ev, ctx, list) => cursorEdit(ctx, list, deleteBackward),
  deleteForward: (_ev, ctx, list) => cursorEdit(ctx, list, deleteForward),
  newline: (_ev, ctx, list) => cursorEdit(ctx, list, (t, l) => replaceSelections(t, l, "\n")),
  cursorsLeft: (ev, ctx, list) => moveCursors(ctx, list, -1, ev.shiftKey),
  cursorsRight: (ev, ctx, list) => moveCursors(ctx, list, 1, ev.shiftKey),
  /** Multi-cursor mode ends and the key moves the text area's own caret. */
  clearAndMove: () => ({ kind: "clearPass" }),
  typeCharacter: (ev, ctx, list) => cursorEdit(ctx, list, (t, l) => replaceSelections(t, l, ev.key)),
} satisfies Record<string, Command>;

type EditorCommand = keyof typeof COMMANDS;

/**
 * One binding. A modifier given as true must be held, as false must not be; a modifier left out
 * may be either. `mod` is Ctrl or Meta. `multi` is the mode: true with multiple cursors, false
 * with one selection, left out in both. `code` is the physical key; `keys` the produced values
 * (after `keyName`: WebKitGTK's Shift+Tab comes as "Unidentified"); `typed`, any key that
 * produces one character.
 */
interface EditorKeyRule extends KeyPattern {
  multi?: boolean;
  keys?: readonly string[];
  typed?: true;
  run: EditorCommand;
}

/** Tried in this order; the first match wins; a key that matches none passes. */
const EDITOR_KEY_RULES: readonly EditorKeyRule[] = [
  // Only our own history runs: the text area's undo and redo never do.
  { mod: true, alt: false, code: "KeyZ", run: "block" },
  { mod: true, alt: false, code: "KeyY", run: "block" },
  { mod: true, code: "KeyD", run: "selectNextOccurrence" },
  { mod: true, shift: true, code: "KeyL", run: "selectAllOccurrences" },
  { multi: false, mod: true, code: "Slash", run: "toggleLineComment" },
  { multi: false, mod: true, shift: true, code: "KeyK", run: "deleteLine" },
  { multi: false, alt: true, mod: false, keys: ["ArrowUp", "ArrowDown"], run: "moveLine" },
  { multi: true, mod: false, shift: true, keys: ["Tab"], run: "block" },
  { multi: true, mod: false, shift: false, keys: ["Tab"], run: "indentCursors" },
  { multi: false, mod: false, shift: false, keys: ["Tab"], run: "indent" },
  { multi: false, mod: false, shift: true, keys: ["Tab"], run: "outdent" },
  // With multiple cursors only, whatever the modifiers.
  { multi: true, keys: ["Escape"], run: "clearCursors" },
  { multi: true, keys: ["Backspace"], run: "deleteBackward" },
  { multi: true, keys: ["Delete"], run: "deleteForward" },
  { multi: true, keys: ["Enter"], run: "newline" },
  { multi: true, keys: ["ArrowLeft"], run: "cursorsLeft" },
  { multi: true, keys: ["ArrowRight"], run: "cursorsRight" },
  { multi: true, keys: [...NAV_KEYS], run: "clearAndMove" },
  // A character typed without Mod, and without Alt (Alt+letter is a shortcut on this platform).
  { multi: true, mod: false, alt: false, typed: true, run: "typeCharacter" },
];

function editorRuleMatches(r: EditorKeyRule, ev: KeyInput, multi: boolean): boolean {
  if (!held(r.multi, multi) || !patternMatches(r, ev)) return false;
  if (r.keys !== undefined && !r.keys.includes(keyName(ev))) return false;
  if (r.typed && ev.key.length !== 1) return false;
  return true;
}

/** Decide what a key press in the editor does. */
export function editorKeyAction(ev: KeyInput, ctx: KeyContext): KeyAction {
  // A key an input method is composing with is its own.
  if (ev.isComposing) return { kind: "pass" };
  const multi = ctx.cursors.length > 0;
  const rule = EDITOR_KEY_RULES.find((r) => editorRuleMatches(r, ev, multi));
  if (!rule) return { kind: "pass" };
  const list: readonly Selection[] = multi ? ctx.cursors : [{ anchor: ctx.start, head: ctx.end }];
  const command: Command = COMMANDS[rule.run];
  return command(ev, ctx, list);
}
