import { describe, expect, it } from "vitest";
import { fitPlan } from "../lib/plan";
import type { RenderPlan, Row } from "../lib/types";
import {
  EditLog,
  holdsWindow,
  type LineEdit,
  keepRows,
  lineAfter,
  lineEditBetween,
  mergeChangedRows,
  mergeRows,
  missingWindow,
  planAfterEdit,
  rowAt,
  rowText,
  rowsThroughEdits,
  wantedWindow,
  windowAfterEdits,
  windowBeforeEdits,
} from "./planWindow";
import { mulberry32 } from "./testRandom";

/** A row holding a line's text, split in two pieces when it is long enough. */
const rowOf = (line: number, text: string): Row => ({
  line,
  spans:
    text.length > 2
      ? [
          { text: text.slice(0, 2), role: "keyword" },
          { text: text.slice(2), role: "plain" },
        ]
      : [{ text, role: "plain" }],
});
const planOf = (text: string, lines?: number[]): RenderPlan => {
  const all = text.split("\n");
  return { total_lines: all.length, rows: (lines ?? all.map((_, i) => i)).map((i) => rowOf(i, all[i])) };
};
const linesOf = (plan: RenderPlan) => plan.rows.map((r) => r.line);

describe("the line edit between two texts", () => {
  it.each([
    { what: "a key inside a line", before: "a\nbc\nd", after: "a\nbxc\nd", edit: { from: 1, oldEnd: 2, newEnd: 2 } },
    { what: "a line break typed", before: "a\nbc\nd", after: "a\nb\nc\nd", edit: { from: 1, oldEnd: 2, newEnd: 3 } },
    {
      what: "a line break at a line's end moves the lines after it",
      before: "a\nb",
      after: "a\n\nb",
      edit: { from: 1, oldEnd: 1, newEnd: 2 },
    },
    { what: "a whole line removed", before: "a\nb\nc", after: "a\nc", edit: { from: 1, oldEnd: 2, newEnd: 1 } },
    { what: "two lines joined", before: "a\nb\nc\nd", after: "a\nbc\nd", edit: { from: 1, oldEnd: 3, newEnd: 2 } },
    { what: "everything replaced", before: "a\nb", after: "x", edit: { from: 0, oldEnd: 2, newEnd: 1 } },
    { what: "text appended at the end", before: "a\nb", after: "a\nb\nc", edit: { from: 1, oldEnd: 2, newEnd: 3 } },
    { what: "the same text", before: "a\nb", after: "a\nb", edit: null },
  ])("$what", ({ before, after, edit }) => {
    expect(lineEditBetween(before, after)).toEqual(edit);
  });
});

describe("rows across edits", () => {
  // A plain model: the text of every line a row was made for. After an edit, a kept row must sit
  // on a line holding its text, and every line outside the rewritten ones keeps its row.
  it.each([
    { what: "whole plans", sparse: false },
    { what: "rows of some lines", sparse: true },
  ])("$what keep their rows on the lines that kept their text", ({ sparse }) => {
    const rnd = mulberry32(sparse ? 5 : 3);
    const pieces = ["", "x", "\n", "ab\ncd", "\n\n", "yz"];
    let text = Array.from({ length: 30 }, (_, i) => `line ${i}`).join("\n");
    let plan = planOf(text, sparse ? [2, 3, 4, 10, 11, 20, 29] : undefined);
    const edits: LineEdit[] = [];
    const start = plan;
    const startText = text;
    for (let round = 0; round < 400; round++) {
      const at = Math.floor(rnd() * (text.length + 1));
      const cut = Math.min(text.length - at, Math.floor(rnd() * 6));
      const after = text.slice(0, at) + pieces[Math.floor(rnd() * pieces.length)] + text.slice(at + cut);
      const edit = lineEditBetween(text, after);
      const next = edit ? planAfterEdit(plan, edit) : plan;
      const lines = after.split("\n");
      expect(next.total_lines).toBe(lines.length);
      for (const row of next.rows) expect(rowText(row)).toBe(lines[row.line]);
      expect(linesOf(next)).toEqual([...linesOf(next)].sort((a, b) => a - b));
      if (edit) {
        const kept = plan.rows.filter((r) => lineAfter(edit, r.line) !== -1).map((r) => lineAfter(edit, r.line));
        expect(linesOf(next)).toEqual(kept);
        edits.push(edit);
      }
      // An answer made for the first text, brought through every edit since, is the same plan.
      expect(rowsThroughEdits(start.rows, edits)).toEqual(next.rows);
      plan = next;
      text = after;
      if (plan.rows.length === 0) break;
    }
    expect(startText).not.toBe(text);
  });

  it("keeps the colours of every unedited line after an edit of a text ending in a line break", () => {
    // The back end's plan of a text: no row after a final line break; the bridge adds it.
    const old = "one\ntwo\nthree\n";
    const rows = fitPlan(
      {
        total_lines: 3,
        rows: ["one", "two", "three"].map((l, i) => ({
          line: i,
          spans: [{ text: l, role: i % 2 ? "keyword" : "string" }],
        })),
      },
      old,
    );
    const cases: [string, string[]][] = [
      ["onex\ntwo\nthree\n", ["none", "keyword", "string", "plain"]],
      ["one\nnew\ntwo\nthree\n", ["string", "none", "keyword", "string", "plain"]],
      ["two\nthree\n", ["keyword", "string", "plain"]],
      ["one\ntwo\nthree\nfour", ["string", "keyword", "string", "none"]],
    ];
    for (const [edited, expected] of cases) {
      const moved = planAfterEdit(rows, lineEditBetween(old, edited)!);
      const kept = edited.split("\n").map((l, i) => {
        const row = rowAt(moved, i);
        return row && rowText(row) === l ? row.spans[0].role : "none";
      });
      expect(kept, edited).toEqual(expected);
    }
  });

  it("an edit far below or far above the rows moves nothing but their lines", () => {
    const plan = planOf("a\nb\nc\nd\ne\nf", [2, 3]);
    const below = planAfterEdit(plan, { from: 5, oldEnd: 6, newEnd: 8 });
    expect(below.rows).toBe(plan.rows);
    expect(below.total_lines).toBe(8);
    const above = planAfterEdit(plan, { from: 0, oldEnd: 1, newEnd: 3 });
    expect(linesOf(above)).toEqual([4, 5]);
    expect(above.rows.map((r) => r.spans)).toEqual(plan.rows.map((r) => r.spans));
    expect(planAfterEdit(plan, { from: 0, oldEnd: 1, newEnd: 1 })).toBe(plan);
  });
});

describe("windows of an older text", () => {
  it("a window of the current text maps back to one holding every line it came from", () => {
    const rnd = mulberry32(11);
    for (let round = 0; round < 300; round++) {
      const edits: LineEdit[] = [];
      let count = 200;
      for (let k = 0; k < 4; k++) {
        const from = Math.floor(rnd() * count);
        const oldEnd = Math.min(count, from + 1 + Math.floor(rnd() * 3));
        const newEnd = from + Math.floor(rnd() * 4);
        const edit = { from, oldEnd, newEnd: Math.max(newEnd, from) };
        edits.push(edit);
        count += edit.newEnd - edit.oldEnd;
      }
      const first = Math.floor(rnd() * count);
      const win = { first, count: Math.floor(rnd() * 40) };
      const back = windowBeforeEdits(win, edits);
      // Every line of the first text that reaches the window through the edits lies in `back`.
      for (let line = 0; line < 220; line++) {
        let l = line;
        for (const e of edits) if (l !== -1) l = lineAfter(e, l);
        if (l >= win.first && l < win.first + win.count) {
          expect(line).toBeGreaterThanOrEqual(back.first);
          expect(line).toBeLessThan(back.first + back.count);
        }
      }
    }
  });
});

describe("answers of only the rows that changed", () => {
  const range = (a: number, b: number) => Array.from({ length: b - a }, (_, i) => a + i);
  const held = (lines: number[]): RenderPlan => ({ total_lines: 20, rows: lines.map((l) => rowOf(l, `old ${l}`)) });
  const key = (n: number): LineEdit => ({ from: n, oldEnd: n + 1, newEnd: n + 1 });
  const insertAbove = (n: number, k: number): LineEdit => ({ from: n, oldEnd: n, newEnd: n + k });
  it.each([
    { what: "every line of the window has its row", have: range(0, 20), edits: [], want: true },
    { what: "a line without a row", have: [...range(0, 5), ...range(6, 20)], edits: [], want: false },
    {
      what: "a line without a row that an edit since wrote",
      have: [...range(0, 5), ...range(6, 20)],
      edits: [key(5)],
      want: true,
    },
    {
      what: "a written line that a later edit moved",
      have: [...range(0, 7), ...range(8, 20)],
      edits: [key(5), insertAbove(0, 2)],
      want: true,
    },
    {
      what: "a line without a row that an edit only moved",
      have: [...range(0, 7), ...range(8, 20)],
      edits: [insertAbove(0, 2)],
      want: false,
    },
    { what: "rows missing outside the window only", have: range(4, 12), edits: [], want: true },
    {
      what: "a window reaching past the text",
      have: range(4, 20),
      edits: [],
      want: true,
      window: { first: 4, count: 50 },
    },
  ])("the tab holds the window: $what", ({ have, edits, want, window }) => {
    expect(holdsWindow(held(have), window ?? { first: 4, count: 8 }, edits)).toBe(want);
  });

  it.each([
    { what: "an edit below", edits: [key(30)], want: { first: 10, count: 10 } },
    { what: "lines inserted above", edits: [insertAbove(2, 3)], want: { first: 13, count: 10 } },
    { what: "a line typed inside", edits: [key(12)], want: { first: 10, count: 10 } },
    { what: "lines joined inside", edits: [{ from: 12, oldEnd: 15, newEnd: 13 }], want: { first: 10, count: 8 } },
    {
      what: "its first line rewritten into two",
      edits: [{ from: 10, oldEnd: 11, newEnd: 12 }],
      want: { first: 10, count: 11 },
    },
    { what: "everything replaced", edits: [{ from: 0, oldEnd: 40, newEnd: 3 }], want: { first: 0, count: 3 } },
  ])("a window of an older text after $what", ({ edits, want }) => {
    expect(windowAfterEdits({ first: 10, count: 10 }, edits)).toEqual(want);
  });

  it("lays the changed rows over the held rows of the window and lets the others go", () => {
    const plan = held(range(2, 12));
    const merged = mergeChangedRows(plan, [rowOf(5, "new 5"), rowOf(6, "new 6")], { first: 4, count: 4 });
    expect(linesOf(merged)).toEqual([4, 5, 6, 7]);
    expect(merged.rows.map(rowText)).toEqual(["old 4", "new 5", "new 6", "old 7"]);
    expect(merged.total_lines).toBe(20);
  });
});

describe("merging and keeping rows", () => {
  const r = (line: number, text = `old ${line}`) => rowOf(line, text);
  it.each([
    { what: "into none", old: [], add: [3, 4], want: [3, 4] },
    { what: "after", old: [1, 2], add: [5], want: [1, 2, 5] },
    { what: "between and over", old: [1, 4, 8], add: [2, 4, 5], want: [1, 2, 4, 5, 8] },
    { what: "nothing", old: [1], add: [], want: [1] },
  ])("merges $what", ({ old, add, want }) => {
    const plan = { total_lines: 10, rows: old.map((l) => r(l)) };
    const merged = mergeRows(
      plan,
      add.map((l) => r(l, `new ${l}`)),
    );
    expect(linesOf(merged)).toEqual(want);
    for (const l of add) expect(rowText(rowAt(merged, l)!)).toBe(`new ${l}`);
    expect(merged.total_lines).toBe(10);
  });

  it("keeps the rows of a range only", () => {
    const plan = { total_lines: 10, rows: [1, 3, 5, 7].map((l) => r(l)) };
    expect(linesOf(keepRows(plan, 2, 6))).toEqual([3, 5]);
    expect(keepRows(plan, 0, 10)).toBe(plan);
  });

  it("finds a line's row in whole and in sparse plans", () => {
    const whole = planOf("a\nb\nc");
    expect(rowAt(whole, 1)).toBe(whole.rows[1]);
    const sparse = planOf("a\nb\nc\nd", [1, 3]);
    expect(rowAt(sparse, 3)).toBe(sparse.rows[1]);
    expect(rowAt(sparse, 2)).toBeUndefined();
    expect(rowAt(sparse, 9)).toBeUndefined();
  });
});

describe("which rows to ask for", () => {
  it("the lines in view and a margin on each side, within the text", () => {
    expect(wantedWindow(500, 539, 100000)).toEqual({ first: 450, count: 140 });
    expect(wantedWindow(0, 39, 100000)).toEqual({ first: 0, count: 90 });
    expect(wantedWindow(99990, 100029, 100000)).toEqual({ first: 99940, count: 60 });
    expect(wantedWindow(0, 39, 20)).toEqual({ first: 0, count: 20 });
  });

  const rows = (lines: number[]): RenderPlan => ({ total_lines: 100000, rows: lines.map((l) => rowOf(l, "x")) });
  const range = (a: number, b: number) => Array.from({ length: b - a }, (_, i) => a + i);
  it.each([
    { what: "every line in view has its row", have: range(400, 600), want: null },
    { what: "none", have: [], want: { first: 450, count: 140 } },
    { what: "the bottom of the view is missing", have: range(450, 520), want: { first: 520, count: 70 } },
    { what: "the top of the view is missing", have: range(510, 600), want: { first: 450, count: 60 } },
    { what: "a line in the middle", have: [...range(440, 520), ...range(521, 600)], want: { first: 520, count: 1 } },
  ])("$what", ({ have, want }) => {
    expect(missingWindow(rows(have), 500, 539, 100000)).toEqual(want);
  });
});

describe("the edit log", () => {
  it("gives the edits since a text, until they are let go", () => {
    const log = new EditLog();
    const e = (n: number): LineEdit => ({ from: n, oldEnd: n + 1, newEnd: n + 1 });
    expect(log.at).toBe(0);
    log.push(e(1));
    log.push(e(2));
    const mid = log.at;
    log.push(e(3));
    expect(log.since(mid)).toEqual([e(3)]);
    expect(log.since(0)).toEqual([e(1), e(2), e(3)]);
    expect(log.since(log.at)).toEqual([]);
    log.forgetBefore(mid);
    expect(log.since(0)).toBeNull();
    expect(log.since(mid)).toEqual([e(3)]);
    expect(log.at).toBe(3);
  });
});
