// The rows of a render plan that the page holds for a tab: those of the lines around the view,
// which the back end highlights on request (the other lines are drawn plain until their rows
// arrive). Pure functions: which rows to ask for, how an answer made for an older text is brought
// to the current one, merging it into the rows held, and moving the rows across edits of the text.
// Rows are kept in line order; lines count from 0 as the gutter counts them ("\n"-separated).
import type { LineWindow, RenderPlan, Row } from "../lib/types";
import { changedRange } from "./text";

/** Lines [from, oldEnd) of a text became lines [from, newEnd) of the next one. */
export interface LineEdit {
  from: number;
  oldEnd: number;
  newEnd: number;
}

/** Number of "\n" in text[from, to). */
export function newlinesIn(text: string, from = 0, to = text.length): number {
  let n = 0;
  for (let i = text.indexOf("\n", from); i !== -1 && i < to; i = text.indexOf("\n", i + 1)) n++;
  return n;
}

/**
 * The line edit of a change that made `after` from `before` by replacing before[from, oldEnd) with
 * after[from, newEnd); `line` is the line holding `from`, `lineStart` whether `from` starts it.
 * The line holding the change counts as rewritten, unless whole lines were removed or inserted at
 * a line's start (a line break typed at the end of a line moves the lines after it, unchanged).
 */
export function lineEditOf(
  before: string,
  after: string,
  from: number,
  oldEnd: number,
  newEnd: number,
  line: number,
  lineStart: boolean,
): LineEdit {
  const endsLine = (t: string, a: number, b: number) => a === b || t.charCodeAt(b - 1) === 10;
  const k = lineStart && endsLine(before, from, oldEnd) && endsLine(after, from, newEnd) ? 0 : 1;
  return {
    from: line,
    oldEnd: line + newlinesIn(before, from, oldEnd) + k,
    newEnd: line + newlinesIn(after, from, newEnd) + k,
  };
}

/** The line edit that made `after` from `before`, found by comparing them (both are read whole); null when equal. */
export function lineEditBetween(before: string, after: string): LineEdit | null {
  const c = changedRange(before, after);
  if (!c) return null;
  const lineStart = c.from === 0 || after.charCodeAt(c.from - 1) === 10;
  return lineEditOf(before, after, c.from, c.oldEnd, c.newEnd, newlinesIn(after, 0, c.from), lineStart);
}

/** A line of the text before `edit` as a line of the text after it; -1 for a line the edit rewrote. */
export function lineAfter(edit: LineEdit, line: number): number {
  if (line < edit.from) return line;
  if (line >= edit.oldEnd) return line + edit.newEnd - edit.oldEnd;
  return -1;
}

/**
 * A line of the text after `edit` as a line of the text before it; a line the edit wrote maps to
 * the start of the lines it rewrote (or, with `end`, to their end), so that a window maps to a
 * window holding every line it came from.
 */
export function lineBefore(edit: LineEdit, line: number, end = false): number {
  if (line < edit.from) return line;
  if (line >= edit.newEnd) return line - edit.newEnd + edit.oldEnd;
  return end ? edit.oldEnd : edit.from;
}

/** Index of the first of `rows` (in line order) at or after `line`. */
export function rowIndex(rows: readonly Row[], line: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].line < line) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The row of a line, when the plan holds one. */
export function rowAt(plan: RenderPlan, line: number): Row | undefined {
  const rows = plan.rows;
  // Whole plans (one row per line, row i at index i) need no search.
  const direct = rows[line];
  if (direct && direct.line === line) return direct;
  const i = rowIndex(rows, line);
  return i < rows.length && rows[i].line === line ? rows[i] : undefined;
}

const joined = new WeakMap<Row, string>();

/** The text of a row: its spans' texts joined. */
export function rowText(row: Row): string {
  if (row.spans.length === 1) return row.spans[0].text;
  let t = joined.get(row);
  if (t === undefined) joined.set(row, (t = row.spans.map((s) => s.text).join("")));
  return t;
}

/** Rows after an edit of their text: rows of rewritten lines dropped, the later ones renumbered. */
function rowsAfterEdit(rows: readonly Row[], edit: LineEdit): readonly Row[] {
  const a = rowIndex(rows, edit.from);
  const b = rowIndex(rows, edit.oldEnd);
  const shift = edit.newEnd - edit.oldEnd;
  if (a === b && (shift === 0 || b === rows.length)) return rows;
  const out = rows.slice(0, a);
  for (let i = b; i < rows.length; i++)
    out.push(shift === 0 ? rows[i] : { line: rows[i].line + shift, spans: rows[i].spans });
  return out;
}

/** The plan of a text after an edit of it: the rows of the lines it kept, on their new lines. */
export function planAfterEdit(plan: RenderPlan, edit: LineEdit): RenderPlan {
  const rows = rowsAfterEdit(plan.rows, edit);
  const shift = edit.newEnd - edit.oldEnd;
  if (rows === plan.rows && shift === 0) return plan;
  return { total_lines: Math.max(1, plan.total_lines + shift), rows: rows as Row[] };
}

/** Rows made for an older text, brought through the edits made since (rows of rewritten lines go). */
export function rowsThroughEdits(rows: readonly Row[], edits: readonly LineEdit[]): Row[] {
  let out = rows;
  for (const e of edits) out = rowsAfterEdit(out, e);
  return out as Row[];
}

/** A window of the current text as a window of the text before `edits`, holding every line it came from. */
export function windowBeforeEdits(window: LineWindow, edits: readonly LineEdit[]): LineWindow {
  let first = window.first;
  let end = window.first + window.count;
  for (let k = edits.length - 1; k >= 0; k--) {
    first = lineBefore(edits[k], first);
    end = lineBefore(edits[k], end, true);
  }
  return { first, count: Math.max(0, end - first) };
}

/** A window of an older text as a window of the text after `edits`: the lines it became. */
export function windowAfterEdits(window: LineWindow, edits: readonly LineEdit[]): LineWindow {
  let first = window.first;
  let end = window.first + window.count;
  for (const e of edits) {
    first = lineAfter(e, first) === -1 ? e.from : lineAfter(e, first);
    end = lineAfter(e, end) === -1 ? e.newEnd : lineAfter(e, end);
  }
  return { first, count: Math.max(0, end - first) };
}

/**
 * Whether `plan` holds a row for every line of `window` that `edits` (made since the rows' text,
 * in order) did not write: then an answer of only the rows that changed since completes it.
 */
export function holdsWindow(plan: RenderPlan, window: LineWindow, edits: readonly LineEdit[]): boolean {
  const end = Math.min(window.first + window.count, plan.total_lines);
  let i = rowIndex(plan.rows, window.first);
  for (let line = window.first; line < end; line++) {
    if (i < plan.rows.length && plan.rows[i].line === line) {
      i++;
      continue;
    }
    let l = line;
    let written = false;
    for (let k = edits.length - 1; k >= 0 && !written; k--) {
      if (l >= edits[k].from && l < edits[k].newEnd) written = true;
      else l = lineBefore(edits[k], l);
    }
    if (!written) return false;
  }
  return true;
}

/**
 * The plan after an answer that holds only the rows of `window` that changed (`rows`, brought to
 * the current text): the rows held inside the window stay, the answered ones replace theirs, and
 * rows outside the window go (the answer cannot tell whether they changed).
 */
export function mergeChangedRows(plan: RenderPlan, rows: readonly Row[], window: LineWindow): RenderPlan {
  return mergeRows(keepRows(plan, window.first, window.first + window.count), rows);
}

/** The rows of `plan` with `rows` (newer, in line order) in place of those of the same lines. */
export function mergeRows(plan: RenderPlan, rows: readonly Row[]): RenderPlan {
  if (rows.length === 0) return plan;
  const old = plan.rows;
  const out: Row[] = [];
  let i = 0;
  for (const r of rows) {
    while (i < old.length && old[i].line < r.line) out.push(old[i++]);
    if (i < old.length && old[i].line === r.line) i++;
    out.push(r);
  }
  while (i < old.length) out.push(old[i++]);
  return { total_lines: plan.total_lines, rows: out };
}

/** The plan with only its rows of lines in [first, end): a tab holds the rows near its view only. */
export function keepRows(plan: RenderPlan, first: number, end: number): RenderPlan {
  const a = rowIndex(plan.rows, first);
  const b = rowIndex(plan.rows, end);
  if (a === 0 && b === plan.rows.length) return plan;
  return { total_lines: plan.total_lines, rows: plan.rows.slice(a, b) };
}

/** Lines kept beyond the lines in view on each side, when asking for rows. */
export function rowMargin(visibleLines: number): number {
  return Math.max(40, visibleLines + 10);
}

/** The lines the page asks rows for when lines viewFirst..viewLast are in view. */
export function wantedWindow(viewFirst: number, viewLast: number, lineCount: number): LineWindow {
  const m = rowMargin(viewLast - viewFirst + 1);
  const first = Math.max(0, Math.min(viewFirst, lineCount - 1) - m);
  const end = Math.max(first, Math.min(lineCount, viewLast + 1 + m));
  return { first, count: end - first };
}

/**
 * What to ask for when lines viewFirst..viewLast are in view: null when each of them has a row;
 * otherwise the part of the wanted window from its first line without a row to its last.
 */
export function missingWindow(
  plan: RenderPlan,
  viewFirst: number,
  viewLast: number,
  lineCount: number,
): LineWindow | null {
  const last = Math.min(viewLast, lineCount - 1);
  let gap = false;
  const rows = plan.rows;
  let i = rowIndex(rows, viewFirst);
  for (let line = Math.max(0, viewFirst); line <= last; line++, i++) {
    if (i >= rows.length || rows[i].line !== line) {
      gap = true;
      break;
    }
  }
  if (!gap) return null;
  const want = wantedWindow(viewFirst, viewLast, lineCount);
  const end = want.first + want.count;
  let first = want.first;
  let k = rowIndex(rows, first);
  while (first < end && k < rows.length && rows[k].line === first) (first++, k++);
  let stop = end;
  let j = rowIndex(rows, stop) - 1;
  while (stop > first && j >= 0 && rows[j].line === stop - 1) (stop--, j--);
  return { first, count: stop - first };
}

/**
 * The edits a tab's text went through, numbered from 0: an answer made for the text after edit
 * `at` is brought to the current text through the edits since. Old edits are let go once no
 * answer can still need them.
 */
export class EditLog {
  #edits: LineEdit[] = [];
  #first = 0;

  /** The number of edits so far: names the current text. */
  get at(): number {
    return this.#first + this.#edits.length;
  }

  push(edit: LineEdit): void {
    this.#edits.push(edit);
  }

  /** The edits made after the text `at` named; null when they are no longer kept. */
  since(at: number): readonly LineEdit[] | null {
    if (at < this.#first || at > this.at) return null;
    return this.#edits.slice(at - this.#first);
  }

  /** Lets go of the edits before the text `at` named. */
  forgetBefore(at: number): void {
    const n = Math.min(this.#edits.length, at - this.#first);
    if (n <= 0) return;
    this.#edits.splice(0, n);
    this.#first += n;
  }
}
