// Searching the active tab's text: the pattern a query builds, the matches (offsets of the whole
// text in UTF-16 code units, end exclusive), literal replacement and the counter's text. Pure
// functions; the find bar (FindBar.tsx) and the frame's find state (find.ts) use them.
import { nextCodePoint } from "../editor/text";

export interface FindOptions {
  regex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
}

export interface Match {
  start: number;
  end: number;
}

export interface FindResult {
  matches: Match[];
  error: string | null;
}

export const NO_OPTIONS: FindOptions = { regex: false, caseSensitive: false, wholeWord: false };

/** The search stops after the match that brings the count above this (shown, not replaced). */
export const MATCH_CAP = 200_000;

export const INVALID_REGEX = "invalid regex";

/** The text with a backslash before each regular-expression metacharacter. */
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * The global pattern of a query: the query itself as a regular expression, or escaped; word
 * boundaries around it for whole words; case-insensitive unless asked otherwise. No Unicode or
 * multi-line mode. Throws when the query is not a valid regular expression.
 */
export function searchPattern(query: string, options: FindOptions): RegExp {
  let source = options.regex ? query : escapeRegExp(query);
  if (options.wholeWord) source = `\\b(?:${source})\\b`;
  return new RegExp(source, options.caseSensitive ? "g" : "gi");
}

/**
 * Calls `visit` with each match in text order until it returns false. After an empty match
 * the search moves on by one code point, so no match starts inside a surrogate pair that an
 * empty match stepped over.
 */
function eachMatch(text: string, re: RegExp, visit: (start: number, end: number) => boolean): void {
  re.lastIndex = 0;
  for (;;) {
    const m = re.exec(text);
    if (!m) return;
    const start = m.index;
    const end = start + m[0].length;
    if (!visit(start, end)) return;
    if (end === start) {
      if (start >= text.length) return;
      re.lastIndex = nextCodePoint(text, start);
    }
  }
}

function patternOrError(query: string, options: FindOptions): RegExp | null {
  try {
    return searchPattern(query, options);
  } catch {
    return null;
  }
}

/** Every match of the query, at most MATCH_CAP + 1; an empty query finds nothing. */
export function findMatches(text: string, query: string, options: FindOptions): FindResult {
  if (query === "") return { matches: [], error: null };
  const re = patternOrError(query, options);
  if (!re) return { matches: [], error: INVALID_REGEX };
  const matches: Match[] = [];
  eachMatch(text, re, (start, end) => {
    matches.push({ start, end });
    return matches.length <= MATCH_CAP;
  });
  return { matches, error: null };
}

/** The text with one match replaced by the replacement, verbatim. */
export function replaceMatch(text: string, match: Match, replacement: string): string {
  return text.slice(0, match.start) + replacement + text.slice(match.end);
}

/**
 * The text with every match replaced verbatim ("$1" stays two characters), in one pass from
 * the start, and the number of replacements. Unlike the shown matches this has no cap: all of
 * them are replaced.
 */
export function replaceAllMatches(
  text: string,
  query: string,
  replacement: string,
  options: FindOptions,
): { text: string; count: number } {
  if (query === "") return { text, count: 0 };
  const re = patternOrError(query, options);
  if (!re) return { text, count: 0 };
  const parts: string[] = [];
  let copied = 0;
  let count = 0;
  eachMatch(text, re, (start, end) => {
    parts.push(text.slice(copied, start), replacement);
    copied = end;
    count++;
    return true;
  });
  if (count === 0) return { text, count: 0 };
  parts.push(text.slice(copied));
  return { text: parts.join(""), count };
}

/** The counter beside the query: empty, the error, "No results" or "3 of 12". */
export function counterText(query: string, count: number, active: number, error: string | null): string {
  if (error) return error;
  if (query === "") return "";
  if (count === 0) return "No results";
  return `${active + 1} of ${count}`;
}

/** The active index after the number of matches changed. */
export function clampActive(active: number, count: number): number {
  return count === 0 ? 0 : Math.min(active, count - 1);
}

export function nextActive(active: number, count: number): number {
  return count === 0 ? active : (active + 1) % count;
}

export function prevActive(active: number, count: number): number {
  return count === 0 ? active : (active - 1 + count) % count;
}

export function replacedToast(count: number): string {
  return `Replaced ${count} occurrence${count === 1 ? "" : "s"}`;
}
