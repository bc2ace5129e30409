// The go-to-line box's field: only digits are kept, and Enter goes to the line it names.

/** The field's text with everything but the digits 0–9 dropped. */
export function digitsOnly(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

/**
 * The line (from 0) that the field's text asks for, or null for nothing: an empty field and 0
 * go nowhere, a number past the end goes to the last line.
 */
export function gotoTarget(field: string, lineCount: number): number | null {
  const digits = digitsOnly(field);
  if (digits === "") return null;
  const n = Number(digits);
  if (!(n >= 1)) return null;
  return Math.min(n, lineCount) - 1;
}
