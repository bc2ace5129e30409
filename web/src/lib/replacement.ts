// One replacement in a text, in UTF-16 code units: [from, to) of the old text became [from, end)
// of the new one. Two replacements made one after the other coalesce into one that takes the
// first one's old text to the second one's new text; the inserted text is then read from the new
// text, so coalescing needs no text at all.

export interface Replacement {
  /** Where the change starts, in both texts. */
  from: number;
  /** Where the replaced range ended in the old text. */
  to: number;
  /** Where the inserted text ends in the new text. */
  end: number;
}

/** The replacement that `first` then `second` (a replacement of `first`'s new text) make. */
export function coalesce(first: Replacement, second: Replacement): Replacement {
  // The two changed ranges and anything between them, in the text between the two changes: every
  // offset at or past first.end there maps back to the old text by first's length change.
  const from = Math.min(first.from, second.from);
  const middleEnd = Math.max(first.end, second.to);
  return {
    from,
    to: middleEnd - first.end + first.to,
    end: middleEnd + second.end - second.to,
  };
}

/** The replacement as an edit of the old text: the range and the text it became in `after`. */
export function editOf(r: Replacement, after: string): { from: number; to: number; insert: string } {
  return { from: r.from, to: r.to, insert: after.slice(r.from, r.end) };
}
