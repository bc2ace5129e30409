// A line-by-line comparison of two texts (longest common subsequence over lines), as shown
// before a proposed rewrite of some code is applied. Texts above the cap are not compared.

export type DiffRowType = "same" | "del" | "add";

export interface DiffRow {
  type: DiffRowType;
  /** The line without its "\n". */
  text: string;
}

export interface LineDiff {
  rows: DiffRow[];
  /** Number of "add" rows; with `tooBig`, the proposal's line count. */
  add: number;
  /** Number of "del" rows; with `tooBig`, the old text's line count. */
  del: number;
  /** The texts were too long to compare: no rows. */
  tooBig: boolean;
}

/** The most lines per text that are compared. */
export const LINE_DIFF_CAP = 1500;

/**
 * The rows that turn `oldText` into `proposal`: lines in both are "same", lines only in the old
 * text "del", lines only in the proposal "add". Within a changed block the removed lines come
 * before the added ones. Both texts are split at "\n" (an empty text is one empty line).
 */
export function lineDiff(oldText: string, proposal: string): LineDiff {
  const a = oldText.split("\n");
  const b = proposal.split("\n");
  const n = a.length;
  const m = b.length;
  if (n > LINE_DIFF_CAP || m > LINE_DIFF_CAP) return { rows: [], add: m, del: n, tooBig: true };

  // L[i][j]: the length of the longest common subsequence of a[i..] and b[j..].
  const w = m + 1;
  const L = new Uint16Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      L[i * w + j] = a[i] === b[j] ? L[(i + 1) * w + j + 1] + 1 : Math.max(L[(i + 1) * w + j], L[i * w + j + 1]);
    }
  }

  const rows: DiffRow[] = [];
  let add = 0;
  let del = 0;
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      rows.push({ type: "same", text: a[i] });
      i++;
      j++;
    } else if (L[(i + 1) * w + j] >= L[i * w + j + 1]) {
      rows.push({ type: "del", text: a[i++] });
      del++;
    } else {
      rows.push({ type: "add", text: b[j++] });
      add++;
    }
  }
  for (; i < n; i++, del++) rows.push({ type: "del", text: a[i] });
  for (; j < m; j++, add++) rows.push({ type: "add", text: b[j] });
  return { rows, add, del, tooBig: false };
}
