// Line-by-line comparison of an old text with a proposed one: a longest-common-subsequence
// table over the lines, walked from the top. Above CAP lines on either side only the line counts
// are reported.

export type DiffRowType = "same" | "del" | "add";

export interface DiffRow {
  type: DiffRowType;
  /** The line without its "\n". */
  text: string;
}

export interface LineDiff {
  rows: DiffRow[];
  add: number;
  del: number;
  tooBig: boolean;
}

export const LINE_DIFF_CAP = 1500;

export function lineDiff(oldText: string, proposal: string): LineDiff {
  const a = oldText.split("\n");
  const b = proposal.split("\n");
  const n = a.length;
  const m = b.length;
  if (n > LINE_DIFF_CAP || m > LINE_DIFF_CAP) return { rows: [], add: m, del: n, tooBig: true };

  // L[i][j] = length of the longest common subsequence of a[i..] and b[j..], rows of width m + 1.
  const w = m + 1;
  const L = new Uint16Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      L[i * w + j] = a[i] === b[j] ? L[(i + 1) * w + j + 1] + 1 : Math.max(L[(i + 1) * w + j], L[i * w + j + 1]);
    }
  }

  const rows: DiffRow[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      rows.push({ type: "same", text: a[i] });
      i++;
      j++;
    } else if (L[(i + 1) * w + j] >= L[i * w + j + 1]) {
      rows.push({ type: "del", text: a[i++] });
    } else {
      rows.push({ type: "add", text: b[j++] });
    }
  }
  while (i < n) rows.push({ type: "del", text: a[i++] });
  while (j < m) rows.push({ type: "add", text: b[j++] });

  let add = 0;
  let del = 0;
  for (const r of rows) {
    if (r.type === "add") add++;
    else if (r.type === "del") del++;
  }
  return { rows, add, del, tooBig: false };
}
