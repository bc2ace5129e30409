// The window's key bindings as data: which key and modifiers run which command (or one of the
// few window actions that are not commands). The window-level key handler matches them in order;
// the shortcut labels of menus, palette and tooltips are generated from the same rows, so a label
// never disagrees with its key.
//
// Linux: Mod is Ctrl (Meta, the Super key, also counts, but the desktop usually keeps it), and
// labels read "Ctrl+…", "Alt+…", "Shift+…". Ctrl+G opens the go-to-line box, so find next and
// previous are F3 and Shift+F3, as elsewhere on this platform.
import { held, keyName, patternMatches, type KeyLike, type KeyPattern } from "../lib/keyEvent";

export type { KeyLike };

/** Actions of the key handler that are not entries of the command table. */
export type WindowAction = "palette.toggle" | "tab.next" | "tab.prev" | "tab.switch" | "find.next" | "find.prev";

/**
 * One binding. A modifier given as true must be held, as false must not be; a modifier left out
 * may be either. `mod` is Ctrl or Meta. `code` is the physical key; `keys` the produced values,
 * lower-cased (after `keyName`). `label` is the key as shown, when it is not the code's letter.
 */
export interface KeyRule extends KeyPattern {
  ctrl?: boolean;
  meta?: boolean;
  keys?: readonly string[];
  label?: string;
  /** A command id or a window action. */
  run: string;
  /** The editor's own binding (it acts in the text area): shown as a label, never matched here. */
  editor?: true;
}

const DIGITS = ["1", "2", "3", "4", "5", "6", "7", "8", "9"];

/** Tried in this order; the first match wins. */
export const KEY_RULES: readonly KeyRule[] = [
  { alt: true, ctrl: false, meta: false, code: "KeyZ", run: "view.wrap" },
  { ctrl: true, meta: false, shift: false, keys: ["tab"], run: "tab.next" },
  { ctrl: true, meta: false, shift: true, keys: ["tab"], run: "tab.prev" },
  { ctrl: true, meta: false, code: "KeyG", run: "edit.gotoLine" },
  { alt: true, shift: true, code: "KeyF", run: "format.document" },
  // Ctrl+Shift+K stays with the editor (delete line).
  { mod: true, shift: false, keys: ["k"], run: "palette.toggle" },
  { mod: true, shift: false, alt: false, keys: DIGITS, run: "tab.switch" },
  { mod: true, keys: ["=", "+"], label: "+", run: "view.zoomIn" },
  { mod: true, keys: ["-"], label: "\u2212", run: "view.zoomOut" },
  { mod: true, keys: ["0"], run: "view.zoomReset" },
  { mod: true, alt: true, code: "KeyF", run: "edit.replace" },
  { mod: true, code: "KeyF", run: "edit.find" },
  { shift: true, mod: false, alt: false, keys: ["f3"], run: "find.prev" },
  { shift: false, mod: false, alt: false, keys: ["f3"], run: "find.next" },
  { mod: true, shift: true, code: "KeyZ", run: "edit.redo" },
  { mod: true, code: "KeyZ", run: "edit.undo" },
  { mod: true, code: "KeyY", run: "edit.redo" },
  { mod: true, shift: true, code: "KeyE", run: "assist.fix" },
  { mod: true, code: "KeyE", run: "assist.explain" },
  { mod: true, code: "KeyI", run: "assist.edit" },
  { mod: true, shift: true, keys: ["o"], run: "file.openFolder" },
  { mod: true, keys: ["o"], run: "file.open" },
  { mod: true, shift: true, keys: ["s"], run: "file.saveAs" },
  { mod: true, keys: ["s"], run: "file.save" },
  { mod: true, keys: ["n"], run: "file.new" },
  { mod: true, keys: ["w"], run: "file.close" },
  { mod: true, shift: false, alt: false, keys: ["q"], run: "file.quit" },
  { mod: true, shift: true, code: "KeyL", run: "edit.selectAll", editor: true },
];

export function ruleMatches(r: KeyRule, e: KeyLike): boolean {
  if (r.editor) return false;
  if (!patternMatches(r, e)) return false;
  if (!held(r.ctrl, e.ctrlKey) || !held(r.meta, e.metaKey)) return false;
  if (r.keys !== undefined && !r.keys.includes(keyName(e).toLowerCase())) return false;
  return true;
}

export interface KeyMatch {
  run: string;
  /** For "tab.switch": the tab's index from 0. */
  index?: number;
}

/** What a key press runs, or null when it passes through. */
export function keyAction(e: KeyLike, rules: readonly KeyRule[] = KEY_RULES): KeyMatch | null {
  const r = rules.find((rule) => ruleMatches(rule, e));
  if (!r) return null;
  return r.run === "tab.switch" ? { run: r.run, index: Number(e.key) - 1 } : { run: r.run };
}

/** The label of a rule: "Ctrl+Alt+Shift+key". */
export function ruleLabel(r: KeyRule): string {
  const parts: string[] = [];
  if (r.mod || r.ctrl) parts.push("Ctrl");
  else if (r.meta) parts.push("Super");
  if (r.alt) parts.push("Alt");
  if (r.shift) parts.push("Shift");
  const first = r.keys?.[0] ?? "";
  const key = r.label ?? (r.code ? r.code.replace(/^(Key|Digit)/, "") : first.charAt(0).toUpperCase() + first.slice(1));
  parts.push(key);
  return parts.join("+");
}

/** The shortcut shown for a command or window action: its first binding's label, if any. */
export function shortcutOf(run: string): string | undefined {
  const r = KEY_RULES.find((rule) => rule.run === run);
  return r ? ruleLabel(r) : undefined;
}
