// Text, line and offset arithmetic shared by the editor's model and view.
// A text is a string of UTF-16 code units; lines are separated by "\n" only.
import { isHighSurrogate, isLowSurrogate } from "../lib/surrogates";

/** Number of "\n" plus one. */
export function lineCount(text: string): number {
  let n = 1;
  let i = text.indexOf("\n");
  while (i !== -1) {
    n++;
    i = text.indexOf("\n", i + 1);
  }
  return n;
}

/** One entry per line plus one: 0, then each previous entry plus the line's length plus one. */
export function lineStarts(text: string): number[] {
  const starts = [0];
  let i = text.indexOf("\n");
  while (i !== -1) {
    starts.push(i + 1);
    i = text.indexOf("\n", i + 1);
  }
  starts.push(text.length + 1);
  return starts;
}

/** Offset of a line's start; a line at or past the line count gives the length plus one. */
export function offsetOfLine(text: string, line: number): number {
  const starts = lineStarts(text);
  if (line <= 0) return 0;
  if (line >= starts.length - 1) return text.length + 1;
  return starts[line];
}

/** Index of the line holding an offset, by binary search over a line-start table. */
export function lineOfOffset(starts: readonly number[], offset: number): number {
  let lo = 0;
  let hi = starts.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return Math.max(0, lo);
}

/** The offset after the last "\n" before p (0 when there is none). */
export function lineStartOf(text: string, p: number): number {
  if (p <= 0) return 0;
  return text.lastIndexOf("\n", p - 1) + 1;
}

/** The line around p: its start and the offset of the next "\n" (or the text's end). */
export function lineBounds(text: string, p: number): { s: number; e: number } {
  const s = lineStartOf(text, p);
  const nl = text.indexOf("\n", s);
  return { s, e: nl === -1 ? text.length : nl };
}

const COMMENT_TOKENS: Record<string, string> = {};
for (const ext of "ts mts cts tsx js mjs cjs jsx scss sass cs rs go java c h cpp cc cxx c++ hpp hh hxx".split(" ")) {
  COMMENT_TOKENS[ext] = "//";
}
for (const ext of "py pyi yaml yml toml sh bash zsh".split(" ")) COMMENT_TOKENS[ext] = "#";
COMMENT_TOKENS.sql = "--";

/** Lower-cased extension of a path's last part, or "" when it has none. */
export function extensionOf(key: string): string {
  const cut = Math.max(key.lastIndexOf("/"), key.lastIndexOf("\\"));
  const tail = key.slice(cut + 1);
  const dot = tail.lastIndexOf(".");
  return dot === -1 ? "" : tail.slice(dot + 1).toLowerCase();
}

/** Line comment token for a tab key, or null when its language has none. */
export function commentToken(key: string): string | null {
  const ext = extensionOf(key);
  return Object.prototype.hasOwnProperty.call(COMMENT_TOKENS, ext) ? COMMENT_TOKENS[ext] : null;
}

// ---- surrogate pairs -------------------------------------------------------------------------

/** True when p lies between the two halves of a surrogate pair. */
export function insidePair(text: string, p: number): boolean {
  return p > 0 && p < text.length && isHighSurrogate(text.charCodeAt(p - 1)) && isLowSurrogate(text.charCodeAt(p));
}

/** Clamp p to 0..length and move it off the middle of a surrogate pair (to the pair's start). */
export function snapOffset(text: string, p: number): number {
  const q = Math.max(0, Math.min(text.length, Math.floor(p)));
  return insidePair(text, q) ? q - 1 : q;
}

/** The offset one code point before p (never below 0). */
export function prevCodePoint(text: string, p: number): number {
  if (p <= 0) return 0;
  return insidePair(text, p - 1) ? p - 2 : p - 1;
}

/** The offset one code point after p (never past the end). */
export function nextCodePoint(text: string, p: number): number {
  if (p >= text.length) return text.length;
  return insidePair(text, p + 1) ? p + 2 : p + 1;
}

/** Where two texts differ: `from` in both, up to `oldEnd` in the old text and `newEnd` in the new. */
export interface TextChange {
  from: number;
  oldEnd: number;
  newEnd: number;
}

/**
 * The length of the longest run 0..len of two texts that agree: `same(lo, hi)` compares the parts
 * lo..hi-1 (one native comparison of two strings, much faster than a loop over code units),
 * `unit(i)` one position. Runs grow by doubling until one differs, which is then halved.
 */
function agreeingLength(len: number, same: (lo: number, hi: number) => boolean, unit: (i: number) => boolean): number {
  let lo = 0;
  let step = 256;
  while (lo < len) {
    const hi = Math.min(len, lo + step);
    if (same(lo, hi)) {
      lo = hi;
      step *= 2;
      continue;
    }
    let end = hi;
    while (end - lo > 32) {
      const mid = (lo + end) >> 1;
      if (same(lo, mid)) lo = mid;
      else end = mid;
    }
    while (lo < end && unit(lo)) lo++;
    return lo;
  }
  return Math.max(0, len);
}

/** Length of the common prefix of a and b. */
export function commonPrefixLength(a: string, b: string): number {
  return agreeingLength(
    Math.min(a.length, b.length),
    (lo, hi) => a.slice(lo, hi) === b.slice(lo, hi),
    (i) => a.charCodeAt(i) === b.charCodeAt(i),
  );
}

/** Length of the common suffix of a and b that leaves at least `limit` code units of the shorter before it. */
export function commonSuffixLength(a: string, b: string, limit = 0): number {
  return agreeingLength(
    Math.min(a.length, b.length) - limit,
    (lo, hi) => a.slice(a.length - hi, a.length - lo) === b.slice(b.length - hi, b.length - lo),
    (i) => a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i),
  );
}

/** The one range that covers every difference between two texts, or null when they are equal. */
export function changedRange(before: string, after: string): TextChange | null {
  if (before === after) return null;
  const p = commonPrefixLength(before, after);
  const s = commonSuffixLength(before, after, p);
  return { from: p, oldEnd: before.length - s, newEnd: after.length - s };
}
