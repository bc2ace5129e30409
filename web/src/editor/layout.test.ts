import { describe, expect, it } from "vitest";
import {
  cursorSegments,
  diagnosticSegments,
  groupDiagnostics,
  layoutAfterChange,
  lineOfRow,
  makeLayout,
  matchSegments,
  offsetAtCell,
  positionOf,
  renderWindow,
  rowOfLine,
  rowStartsInLine,
  sortCursors,
  totalRows,
  wrappedPosition,
  wrappedRowCount,
  snapInLayout,
} from "./layout";
import { snapOffset } from "./text";
import { changedRange, commonPrefixLength, commonSuffixLength, lineCount, lineStarts, offsetOfLine } from "./text";
import { mulberry32 } from "./testRandom";
import type { WidthModel } from "./layout";
import { utf16Column as u } from "../lib/units";

describe("text arithmetic", () => {
  it.each([
    { text: "", count: 1, starts: [0, 1] },
    { text: "a\n", count: 2, starts: [0, 2, 3] },
    { text: "ab\nc\n\nd", count: 4, starts: [0, 3, 5, 6, 8] },
    { text: "a\rb", count: 1, starts: [0, 4] },
  ])("$text", ({ text, count, starts }) => {
    expect(lineCount(text)).toBe(count);
    expect(lineStarts(text)).toEqual(starts);
    expect(offsetOfLine(text, count)).toBe(text.length + 1);
  });
});

// Row starts as the text area draws them (checked against the browser at ten columns).
describe("wrap rows", () => {
  it.each([
    { line: "", cols: 10, starts: [0] },
    { line: "aaaaaaaaaa", cols: 10, starts: [0] },
    { line: "aaaaaaaaaaa", cols: 10, starts: [0, 10] },
    { line: "aaaa bbbbbbbb", cols: 10, starts: [0, 10] },
    { line: "abc-def-ghi-jkl", cols: 10, starts: [0, 10] },
    { line: "aaaaaaaaa   bb", cols: 10, starts: [0, 10] },
    { line: "a\tb\tc\td\te", cols: 10, starts: [0, 5] },
    { line: "abcdefgh\tij", cols: 10, starts: [0, 8] },
    { line: "abcdefghij\tk", cols: 10, starts: [0, 10] },
    { line: "ab\t\t\tcd", cols: 10, starts: [0, 4] },
    { line: "\t\t\tab", cols: 10, starts: [0, 2] },
    { line: "aaaaaaaa \tbb", cols: 10, starts: [0, 9] },
    { line: "abcdefgh", cols: 2, starts: [0, 4] },
    { line: "x".repeat(100), cols: 40, starts: [0, 40, 80] },
    { line: "\u{1F600}".repeat(5), cols: 4, starts: [0, 8] },
    { line: "x".repeat(100), cols: 0, starts: [0] },
  ])("$line at $cols", ({ line, cols, starts }) => {
    expect(rowStartsInLine(line, cols)).toEqual(starts);
    expect(wrappedRowCount(line, cols)).toBe(starts.length);
  });
});

describe("row table and positions", () => {
  it("snaps offsets off the middle of surrogate pairs as the text itself would", () => {
    const text = "\u{1F600}a\n\nb\u{1F600}\n\u{1F600}";
    const layout = makeLayout(text.split("\n"), 0);
    const offsets = Array.from({ length: text.length + 4 }, (_, i) => i - 1);
    expect(offsets.map((p) => snapInLayout(layout, p))).toEqual(offsets.map((p) => snapOffset(text, p)));
  });

  const text = "short\n" + "x".repeat(25) + "\n\ny\tz";
  const wrapped = makeLayout(text.split("\n"), 10);
  const flat = makeLayout(text.split("\n"), 0);

  it("rows of lines and lines of rows", () => {
    expect(totalRows(wrapped)).toBe(6);
    expect([0, 1, 2, 3].map((l) => rowOfLine(wrapped, l))).toEqual([0, 1, 4, 5]);
    expect([0, 1, 2, 3, 4, 5, 9].map((r) => lineOfRow(wrapped, r))).toEqual([0, 1, 1, 1, 2, 3, 3]);
    expect([0, 2, 9].map((r) => lineOfRow(flat, r))).toEqual([0, 2, 3]);
  });

  it.each([
    { off: 0, wrap: { row: 0, column: 0 }, flat: { row: 0, column: 0 } },
    { off: 6 + 12, wrap: { row: 2, column: 2 }, flat: { row: 1, column: 12 } },
    { off: 6 + 25, wrap: { row: 3, column: 5 }, flat: { row: 1, column: 25 } },
    { off: text.length - 1, wrap: { row: 5, column: 4 }, flat: { row: 3, column: 4 } },
    { off: 999, wrap: { row: 5, column: 5 }, flat: { row: 3, column: 5 } },
  ])("offset $off", ({ off, wrap, flat: f }) => {
    expect(positionOf(wrapped, off)).toEqual(wrap);
    expect(positionOf(flat, off)).toEqual(f);
    expect(wrappedPosition(text, 10, off)).toEqual(wrap);
  });

  it.each([
    { row: 0, col: 2.4, wrap: 2, flat: 2 },
    { row: 0, col: 99, wrap: 5, flat: 5 },
    { row: 2, col: 3, wrap: 6 + 13, flat: 32 },
    { row: 5, col: 2.9, wrap: text.length - 1, flat: text.length - 1 },
    { row: 5, col: 1.9, wrap: text.length - 2, flat: text.length - 2 },
    { row: 5, col: 0.4, wrap: text.length - 3, flat: text.length - 3 },
    { row: -3, col: -1, wrap: 0, flat: 0 },
  ])("point at row $row column $col", ({ row, col, wrap, flat: f }) => {
    expect(offsetAtCell(wrapped, row, col)).toBe(wrap);
    expect(offsetAtCell(flat, Math.min(row, 3), col)).toBe(f);
  });

  it("never lands inside a surrogate pair", () => {
    const l = makeLayout(["a\u{1F600}b"], 0);
    expect(offsetAtCell(l, 0, 1.6)).toBe(3);
    expect(offsetAtCell(l, 0, 1.4)).toBe(1);
  });

  it("reuses the row counts of unchanged lines", () => {
    const again = makeLayout((text + "\nmore").split("\n"), 10, wrapped);
    expect(Array.from(again.rows!)).toEqual([0, 1, 4, 5, 6, 7]);
  });
});

// With measured widths: wide characters take two columns, an emoji sequence is one cluster, a
// combining mark adds nothing; rows break only between clusters.
describe("wrap rows with measured widths", () => {
  const widths: WidthModel = {
    of: (c) =>
      /^[\u4e00-\u9fff\uac00-\ud7af]$/.test(c) || /\p{Extended_Pictographic}/u.test(c)
        ? 2
        : /^\p{L}\p{M}*$/u.test(c)
          ? 1
          : 1.5,
  };
  it.each([
    { line: "中文中文中", cols: 10, starts: [0] },
    { line: "中文中文中文", cols: 10, starts: [0, 5] },
    { line: "ab中文中文中", cols: 10, starts: [0, 6] },
    { line: "abc中文中文", cols: 10, starts: [0, 6] },
    { line: "\u{1F468}\u200d\u{1F469}\u200d\u{1F467}".repeat(6), cols: 10, starts: [0, 40] },
    { line: "e\u0301".repeat(12), cols: 10, starts: [0, 20] },
    { line: "\t中文中文", cols: 10, starts: [0, 4] },
    { line: "x".repeat(12), cols: 10.9, starts: [0, 10] },
  ])("$line at $cols", ({ line, cols, starts }) => {
    expect(rowStartsInLine(line, cols, widths)).toEqual(starts);
  });

  it("places offsets and points by measured widths, never inside a cluster", () => {
    const family = "\u{1F468}\u200d\u{1F469}";
    const l = makeLayout(["中文ab", `x${family}y`], 10, undefined, widths);
    expect(positionOf(l, 2)).toEqual({ row: 0, column: 4 });
    expect(positionOf(l, 3)).toEqual({ row: 0, column: 5 });
    expect(offsetAtCell(l, 0, 2.9)).toBe(1);
    expect(offsetAtCell(l, 0, 3.1)).toBe(2);
    const yAt = 5 + 1 + family.length;
    expect(offsetAtCell(l, 1, 2.5)).toBe(yAt);
    expect(offsetAtCell(l, 1, 1.5)).toBe(6);
    expect(positionOf(l, yAt)).toEqual({ row: 1, column: 3 });
  });
});

describe("render window", () => {
  const flat = makeLayout(
    Array.from({ length: 1000 }, (_, i) => `line ${i}`),
    0,
  );
  it.each([
    { first: 0, count: 60, res: { firstLine: 0, lastLine: 80, rowsAbove: 0, rowsBelow: 919 } },
    { first: 500, count: 30, res: { firstLine: 480, lastLine: 550, rowsAbove: 480, rowsBelow: 449 } },
    { first: 990, count: 30, res: { firstLine: 970, lastLine: 999, rowsAbove: 970, rowsBelow: 0 } },
  ])("without wrap from $first", ({ first, count, res }) => {
    expect(renderWindow(flat, first, count)).toEqual(res);
  });

  it("with wrap counts rows", () => {
    // Every line takes 3 rows at 10 columns.
    const l = makeLayout(
      Array.from({ length: 100 }, () => "y".repeat(25)),
      10,
    );
    const w = renderWindow(l, 150, 30);
    expect(w).toEqual({ firstLine: 43, lastLine: 66, rowsAbove: 129, rowsBelow: 99 });
    expect(renderWindow(makeLayout([""], 10), 0, 60)).toEqual({
      firstLine: 0,
      lastLine: 0,
      rowsAbove: 0,
      rowsBelow: 0,
    });
  });
});

describe("layer segments", () => {
  it.each([
    {
      name: "one range",
      line: "abcdef",
      ranges: [{ s: 1, e: 3 }],
      out: [
        ["a", ""],
        ["bc", "diag-err"],
        ["def", ""],
      ],
    },
    {
      name: "empty range underlines a blank",
      line: "abc",
      ranges: [{ s: 1, e: 1 }],
      out: [
        ["a", ""],
        [" ", "diag-err"],
        ["bc", ""],
      ],
    },
    {
      name: "past the end clamps",
      line: "abc",
      ranges: [{ s: 7, e: 9 }],
      out: [
        ["abc", ""],
        [" ", "diag-err"],
      ],
    },
    {
      name: "overlapping ranges",
      line: "abcdef",
      ranges: [
        { s: 0, e: 4 },
        { s: 2, e: 5 },
      ],
      out: [
        ["abcd", "diag-err"],
        ["e", "diag-err"],
        ["f", ""],
      ],
    },
  ])("diagnostics: $name", ({ line, ranges, out }) => {
    expect(diagnosticSegments(line, ranges).map((s) => [s.text, s.cls])).toEqual(out);
  });

  it("groups diagnostics by line, sorted by start", () => {
    const g = groupDiagnostics([
      { line: 2, start_col: u(5), end_col: u(6) },
      { line: 2, start_col: u(1), end_col: u(2) },
      { line: 0, start_col: u(0), end_col: u(1) },
    ]);
    expect(g.get(2)).toEqual([
      { s: 1, e: 2 },
      { s: 5, e: 6 },
    ]);
    expect(g.get(1)).toBeUndefined();
  });

  it("find matches on a line, including one that spans lines", () => {
    const matches = [
      { start: 1, end: 2 },
      { start: 4, end: 8 },
      { start: 10, end: 11 },
    ];
    // Text "abcdef\nghijkl": line 0 is 0..6, line 1 is 7..13.
    expect(matchSegments("abcdef", 0, matches, 1).map((s) => [s.text, s.cls])).toEqual([
      ["a", ""],
      ["b", "m"],
      ["cd", ""],
      ["ef", "m-active"],
    ]);
    expect(matchSegments("ghijkl", 7, matches, 1).map((s) => [s.text, s.cls])).toEqual([
      ["g", "m-active"],
      ["hi", ""],
      ["j", "m"],
      ["kl", ""],
    ]);
  });

  it("cursors on a line: carets, selections and a selection across lines", () => {
    const sorted = sortCursors([
      { anchor: 9, head: 9 },
      { anchor: 4, head: 1 },
      { anchor: 5, head: 8 },
      { anchor: 0, head: 0 },
    ]);
    // Text "abcdef\nghij": line 0 is 0..6, line 1 is 7..11.
    expect(cursorSegments("abcdef", 0, sorted).map((s) => [s.text, s.cls])).toEqual([
      ["", "mc-caret"],
      ["a", ""],
      ["bcd", "mc-sel"],
      ["e", ""],
      ["f", "mc-sel"],
    ]);
    expect(cursorSegments("ghij", 7, sorted).map((s) => [s.text, s.cls])).toEqual([
      ["g", "mc-sel"],
      ["h", ""],
      ["", "mc-caret"],
      ["ij", ""],
    ]);
  });
});

describe("changed range of two texts", () => {
  const naivePrefix = (a: string, b: string) => {
    let i = 0;
    while (i < a.length && i < b.length && a[i] === b[i]) i++;
    return i;
  };
  it("finds the first and last difference at any distance from the ends (random)", () => {
    const rnd = mulberry32(11);
    for (let round = 0; round < 300; round++) {
      // Lengths around the runs the search compares (256, doubled; halved down to 32).
      const len = Math.floor(rnd() * 5000);
      let base = "";
      for (let i = 0; i < len; i++) base += "ab\nc"[Math.floor(rnd() * 4)];
      const at = Math.floor(rnd() * (len + 1));
      const cut = Math.min(len - at, Math.floor(rnd() * 4));
      const after = base.slice(0, at) + ["", "x", "\n", "ab"][Math.floor(rnd() * 4)] + base.slice(at + cut);
      const p = commonPrefixLength(base, after);
      expect(p).toBe(naivePrefix(base, after));
      const s = commonSuffixLength(base, after, p);
      const rev = (t: string) => [...t].reverse().join("");
      expect(s).toBe(Math.min(naivePrefix(rev(base), rev(after)), Math.min(base.length, after.length) - p));
      const c = changedRange(base, after);
      if (base === after) expect(c).toBeNull();
      else expect(base.slice(0, c!.from) + after.slice(c!.from, c!.newEnd) + base.slice(c!.oldEnd)).toBe(after);
    }
  });
});

describe("layout after a change", () => {
  const widths: WidthModel = { of: (c) => (c.codePointAt(0)! > 0x2e80 ? 2 : 1) };
  it.each([
    { name: "no wrap", columns: 0 },
    { name: "wrapped", columns: 7 },
  ])("equals a fresh layout after every edit ($name, random)", ({ columns }) => {
    const rnd = mulberry32(columns + 3);
    let text = "one\ntwo three four five\n\tsix\n漢字漢字漢字\nseven";
    let layout = layoutAfterChange(undefined, undefined, text, columns, widths);
    for (let round = 0; round < 500; round++) {
      const at = Math.floor(rnd() * (text.length + 1));
      const cut = Math.min(text.length - at, Math.floor(rnd() * 12));
      const ins = ["", "x", "\n", "long words here\n", "\t", "漢"][Math.floor(rnd() * 6)];
      const next = text.slice(0, at) + ins + text.slice(at + cut);
      layout = layoutAfterChange(layout, text, next, columns, widths);
      text = next;
      const fresh = makeLayout(text.split("\n"), columns, undefined, widths);
      expect(layout.lines).toEqual(fresh.lines);
      expect(layout.starts).toEqual(fresh.starts);
      expect(layout.rows).toEqual(fresh.rows);
    }
  });

  it("keeps the layout for an equal text and re-wraps every line when the width changes", () => {
    const a = layoutAfterChange(undefined, undefined, "abcdefgh\nij", 5);
    expect(layoutAfterChange(a, "abcdefgh\nij", "abcdefgh\nij", 5)).toBe(a);
    expect(layoutAfterChange(a, "abcdefgh\nij", "abcdefgh\nij", 0).rows).toBeNull();
    expect(Array.from(layoutAfterChange(a, "abcdefgh\nij", "abcdefgh\nijk", 4).rows!)).toEqual([0, 2, 3]);
  });
});
