// Selections, the cursor list of multi-cursor editing and the edits applied at many selections.
import type { Selection } from "../lib/types";
import { nextCodePoint, prevCodePoint, snapOffset } from "./text";

export type { Selection };

export interface CursorEdit {
  text: string;
  cursors: Selection[];
}

export const selStart = (s: Selection): number => Math.min(s.anchor, s.head);
export const selEnd = (s: Selection): number => Math.max(s.anchor, s.head);
export const isCaret = (s: Selection): boolean => s.anchor === s.head;
export const caretAt = (p: number): Selection => ({ anchor: p, head: p });

/** Keep the first of each group of entries with the same anchor and head. */
export function dedupeSelections(list: readonly Selection[]): Selection[] {
  const seen = new Set<string>();
  const out: Selection[] = [];
  for (const s of list) {
    const key = `${s.anchor}:${s.head}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(s);
  }
  return out;
}

/**
 * Replace every selection by `insert`. Overlapping parts are deleted once; each entry gets its
 * own copy of the inserted text and a caret right after it, returned in input order.
 */
export function replaceSelections(text: string, list: readonly Selection[], insert: string): CursorEdit {
  const ranges = list.map((s, i) => ({
    start: snapOffset(text, selStart(s)),
    end: snapOffset(text, selEnd(s)),
    i,
  }));
  const order = [...ranges].sort((a, b) => a.start - b.start || a.i - b.i);
  const carets = new Array<number>(list.length);
  // The text before the first entry and after the last are joined on as they are: joining them
  // into the parts between would copy a long document on every key.
  const first = order.length ? order[0].start : 0;
  const parts: string[] = [];
  let outLen = first;
  let consumed = first;
  for (const r of order) {
    if (r.start > consumed) {
      parts.push(text.slice(consumed, r.start));
      outLen += r.start - consumed;
    }
    parts.push(insert);
    outLen += insert.length;
    consumed = Math.max(consumed, r.end);
    carets[r.i] = outLen;
  }
  return {
    text: text.slice(0, first) + parts.join("") + text.slice(consumed),
    cursors: dedupeSelections(carets.map(caretAt)),
  };
}

/** Backspace at every entry: a caret removes the code point before it. */
export function deleteBackward(text: string, list: readonly Selection[]): CursorEdit {
  const ranges = list.map((s) => (isCaret(s) ? { anchor: prevCodePoint(text, s.head), head: s.head } : s));
  return replaceSelections(text, ranges, "");
}

/** Delete at every entry: a caret removes the code point after it. */
export function deleteForward(text: string, list: readonly Selection[]): CursorEdit {
  const ranges = list.map((s) => (isCaret(s) ? { anchor: s.head, head: nextCodePoint(text, s.head) } : s));
  return replaceSelections(text, ranges, "");
}

function isWordUnit(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95 || c === 36;
}

export function wordAt(text: string, p: number): { start: number; end: number; word: string } | null {
  let start = p;
  let end = p;
  while (start > 0 && isWordUnit(text.charCodeAt(start - 1))) start--;
  while (end < text.length && isWordUnit(text.charCodeAt(end))) end++;
  if (start === end) return null;
  return { start, end, word: text.slice(start, end) };
}

/** Mod+D: select the word at a caret, or add the next occurrence of the last selection. */
export function selectNextOccurrence(text: string, list: readonly Selection[]): Selection[] {
  if (list.length === 0) return [...list];
  const last = list[list.length - 1];
  if (isCaret(last)) {
    const w = wordAt(text, last.head);
    if (!w) return [...list];
    return [...list.slice(0, -1), { anchor: w.start, head: w.end }];
  }
  const needle = text.slice(selStart(last), selEnd(last));
  const from = list.reduce((m, s) => Math.max(m, selEnd(s)), 0);
  let found = text.indexOf(needle, from);
  if (found === -1) found = text.indexOf(needle, 0);
  if (found === -1) return [...list];
  const end = found + needle.length;
  if (list.some((s) => selStart(s) === found && selEnd(s) === end)) return [...list];
  return [...list, { anchor: found, head: end }];
}

/** Mod+Shift+L: every occurrence of the last selection (or the word at its caret). */
export function occurrenceSelections(text: string, list: readonly Selection[]): Selection[] {
  if (list.length === 0) return [...list];
  const last = list[list.length - 1];
  let needle: string;
  if (isCaret(last)) {
    const w = wordAt(text, last.head);
    if (!w) return [...list];
    needle = w.word;
  } else {
    needle = text.slice(selStart(last), selEnd(last));
  }
  const out: Selection[] = [];
  let i = text.indexOf(needle, 0);
  while (i !== -1) {
    out.push({ anchor: i, head: i + needle.length });
    i = text.indexOf(needle, i + needle.length);
  }
  return out.length === 0 ? [...list] : out;
}

export function addCaret(list: readonly Selection[], p: number): Selection[] {
  if (list.some((s) => s.anchor === p && s.head === p)) return [...list];
  return [...list, caretAt(p)];
}

/** Multi-cursor Left (-1) and Right (+1), by code point; Shift extends. */
export function moveSelections(text: string, list: readonly Selection[], dir: -1 | 1, extend: boolean): Selection[] {
  const out = list.map((s) => {
    if (!extend && !isCaret(s)) return caretAt(dir < 0 ? selStart(s) : selEnd(s));
    const head = dir < 0 ? prevCodePoint(text, s.head) : nextCodePoint(text, s.head);
    return extend ? { anchor: s.anchor, head } : caretAt(head);
  });
  return dedupeSelections(out);
}
