// Columns of a line in the two units the page meets: the back end counts characters (Unicode
// code points), the page's text and editor count UTF-16 code units, which differ after every
// character outside the Basic Multilingual Plane (an emoji, a CJK Extension B character). Each
// unit is a type of its own, so one is never passed for the other; the back end's columns become
// the page's once, where its answers arrive (bridge/backend.ts).
import { utf16Column, type CharColumn, type Utf16Column } from "./columns";
import { isHighSurrogate, isLowSurrogate } from "./surrogates";
import type { BackendDiagnostic, Diagnostic } from "./types";

export { charColumn, utf16Column, type CharColumn, type Utf16Column } from "./columns";

/**
 * The UTF-16 column of character column `col` of `line`. A column past the line's end stays as
 * far past it (the view clamps it to the line's end).
 */
export function utf16OfChar(line: string, col: CharColumn): Utf16Column {
  let i = 0;
  let chars = 0;
  while (chars < col && i < line.length) {
    i += isHighSurrogate(line.charCodeAt(i)) && isLowSurrogate(line.charCodeAt(i + 1)) ? 2 : 1;
    chars++;
  }
  return utf16Column(i + (col - chars));
}

/** The back end's findings for `text`, with their columns in UTF-16 code units of their lines. */
export function pageDiagnostics(list: readonly BackendDiagnostic[], text: string): Diagnostic[] {
  // Line starts, found only as far as the furthest line a finding names.
  const starts = [0];
  const lineText = (n: number): string | null => {
    while (starts.length <= n) {
      const nl = text.indexOf("\n", starts[starts.length - 1]);
      if (nl === -1) return null;
      starts.push(nl + 1);
    }
    const end = text.indexOf("\n", starts[n]);
    return text.slice(starts[n], end === -1 ? text.length : end);
  };
  return list.map((d) => {
    // A line the text does not have draws nothing; its columns are kept as they are.
    const line = lineText(d.line) ?? "";
    return { ...d, start_col: utf16OfChar(line, d.start_col), end_col: utf16OfChar(line, d.end_col) };
  });
}
