// Line operations of the editor: indentation, line comments, delete/move/duplicate line and
// dragging of selected text. All are pure functions of the text.
import { lineBounds, lineStartOf, snapOffset } from "./text";

export const INDENT = "  ";

export interface RangeResult {
  text: string;
  start: number;
  end: number;
}

export interface CaretResult {
  text: string;
  caret: number;
}

/** The lines a block operation covers: from the start's line to the end of the effective end's line. */
function blockOf(text: string, start: number, end: number): { from: number; to: number } {
  const effEnd = end > start && text[end - 1] === "\n" ? end - 1 : end;
  const from = lineStartOf(text, start);
  const nl = text.indexOf("\n", Math.max(effEnd, from));
  return { from, to: nl === -1 ? text.length : nl };
}

/** Tab in single-selection mode with a selection inside one line: two spaces replace it. */
export function insertIndent(text: string, start: number, end: number): CaretResult {
  return { text: text.slice(0, start) + INDENT + text.slice(end), caret: start + INDENT.length };
}

/** True when Tab replaces the selection by the indent unit rather than indenting lines. */
export function tabInsertsIndent(text: string, start: number, end: number, shift: boolean): boolean {
  return !shift && !text.slice(start, end).includes("\n");
}

/** Indent (or outdent) every line of the block; null when nothing changes. */
export function indentBlock(text: string, start: number, end: number, outdent: boolean): RangeResult | null {
  const { from, to } = blockOf(text, start, end);
  const lines = text.slice(from, to).split("\n");
  const deltas = lines.map((line) => {
    if (!outdent) return line === "" ? 0 : INDENT.length;
    if (line.startsWith("\t")) return -1;
    if (line.startsWith("  ")) return -2;
    if (line.startsWith(" ")) return -1;
    return 0;
  });
  const total = deltas.reduce((a, b) => a + b, 0);
  if (deltas.every((d) => d === 0)) return null;
  const changed = lines.map((line, i) =>
    deltas[i] > 0 ? INDENT + line : deltas[i] < 0 ? line.slice(-deltas[i]) : line,
  );
  const next = text.slice(0, from) + changed.join("\n") + text.slice(to);
  const newStart = outdent ? Math.max(from, start + deltas[0]) : start + deltas[0];
  const newEnd = Math.max(newStart, end + total);
  return { text: next, start: newStart, end: newEnd };
}

const isBlank = (line: string): boolean => line.trim() === "";

/** Comment out, or uncomment, the lines of the selection; null when every line is blank. */
export function toggleLineComment(text: string, start: number, end: number, token: string): RangeResult | null {
  const { from, to } = blockOf(text, start, end);
  const lines = text.slice(from, to).split("\n");
  if (lines.every(isBlank)) return null;
  const commented = lines.every((l) => isBlank(l) || l.trimStart().startsWith(token));
  const deltas: number[] = [];
  const changed = lines.map((line) => {
    if (isBlank(line)) {
      deltas.push(0);
      return line;
    }
    const lead = line.length - line.trimStart().length;
    if (commented) {
      const cut = line.startsWith(token + " ", lead) ? token.length + 1 : token.length;
      deltas.push(-cut);
      return line.slice(0, lead) + line.slice(lead + cut);
    }
    deltas.push(token.length + 1);
    return line.slice(0, lead) + token + " " + line.slice(lead);
  });
  const total = deltas.reduce((a, b) => a + b, 0);
  const next = text.slice(0, from) + changed.join("\n") + text.slice(to);
  return {
    text: next,
    start: Math.max(from, start + deltas[0]),
    end: Math.max(from, end + total),
  };
}

/**
 * Delete the line holding p, with the "\n" after it; when that reaches the text's end (the last
 * line, or the line before a final "\n") the "\n" before the line goes instead. The caret keeps
 * its column in the line that moves up, or in the previous line.
 */
export function deleteLine(text: string, p: number): CaretResult {
  const { s, e } = lineBounds(text, p);
  const col = p - s;
  const end = e < text.length ? e + 1 : e;
  if (end < text.length || s === 0) {
    const next = text.slice(0, s) + text.slice(end);
    const { e: ne } = lineBounds(next, s);
    return { text: next, caret: Math.min(s + col, ne) };
  }
  const next = text.slice(0, s - 1);
  const ps = lineStartOf(next, s - 1);
  return { text: next, caret: Math.min(ps + col, next.length) };
}

/** Swap the line holding p with its neighbour; null on the first line going up or last going down. */
export function moveLine(text: string, p: number, down: boolean): CaretResult | null {
  const { s, e } = lineBounds(text, p);
  if (down) {
    if (e >= text.length) return null;
    const n = lineBounds(text, e + 1);
    const line = text.slice(s, e);
    const below = text.slice(n.s, n.e);
    return { text: text.slice(0, s) + below + "\n" + line + text.slice(n.e), caret: p + below.length + 1 };
  }
  if (s === 0) return null;
  const prev = lineBounds(text, s - 1);
  const above = text.slice(prev.s, prev.e);
  const line = text.slice(s, e);
  return { text: text.slice(0, prev.s) + line + "\n" + above + text.slice(e), caret: p - (above.length + 1) };
}

/** Insert a copy of p's line below it; the caret keeps its column in the copy. */
export function duplicateLine(text: string, p: number): CaretResult {
  const { s, e } = lineBounds(text, p);
  const line = text.slice(s, e);
  return { text: text.slice(0, e) + "\n" + line + text.slice(e), caret: p + line.length + 1 };
}

/** Move (or copy) the range start..end to the drop offset; the moved text ends up selected. */
export function dragSelection(
  text: string,
  start: number,
  end: number,
  drop: number,
  copy: boolean,
): RangeResult | null {
  if (end <= start) return null;
  const at = snapOffset(text, drop);
  const piece = text.slice(start, end);
  if (copy) {
    return { text: text.slice(0, at) + piece + text.slice(at), start: at, end: at + piece.length };
  }
  if (at >= start && at <= end) return null;
  const without = text.slice(0, start) + text.slice(end);
  const pos = at > end ? at - piece.length : at;
  return { text: without.slice(0, pos) + piece + without.slice(pos), start: pos, end: pos + piece.length };
}
