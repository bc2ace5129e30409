import { describe, expect, it } from "vitest";
import {
  type Selection,
  addCaret,
  caretAt,
  dedupeSelections,
  deleteBackward,
  deleteForward,
  moveSelections,
  occurrenceSelections,
  replaceSelections,
  selEnd,
  selStart,
  selectNextOccurrence,
  wordAt,
} from "./selection";
import { mulberry32 } from "./testRandom";

const sel = (anchor: number, head: number): Selection => ({ anchor, head });
const carets = (...ps: number[]) => ps.map(caretAt);

describe("replaceSelections", () => {
  it.each([
    { name: "one caret", text: "abc", list: carets(1), ins: "X", out: "aXbc", cur: carets(2) },
    {
      name: "two carets, input order kept",
      text: "abcd",
      list: carets(3, 1),
      ins: "X",
      out: "aXbcXd",
      cur: carets(5, 2),
    },
    {
      name: "overlapping ranges delete once",
      text: "abcdef",
      list: [sel(1, 4), sel(2, 5)],
      ins: "X",
      out: "aXXf",
      cur: carets(2, 3),
    },
    { name: "backwards selection", text: "abcdef", list: [sel(4, 1)], ins: "", out: "aef", cur: carets(1) },
    { name: "nested range", text: "abcdef", list: [sel(0, 6), sel(2, 3)], ins: "-", out: "--", cur: carets(1, 2) },
    {
      name: "equal starts keep list order",
      text: "ab",
      list: [sel(1, 2), sel(1, 1)],
      ins: "X",
      out: "aXX",
      cur: carets(2, 3),
    },
    {
      name: "coinciding carets merge after the edit",
      text: "abc",
      list: [sel(0, 1), sel(1, 1)],
      ins: "",
      out: "bc",
      cur: carets(0),
    },
    { name: "insert into empty text", text: "", list: carets(0), ins: "\n", out: "\n", cur: carets(1) },
  ])("$name", ({ text, list, ins, out, cur }) => {
    const r = replaceSelections(text, list, ins);
    expect(r.text).toBe(out);
    expect(r.cursors).toEqual(cur);
  });

  it("does not change its input list", () => {
    const list = [sel(3, 1), sel(0, 0)];
    const copy = JSON.parse(JSON.stringify(list));
    replaceSelections("abcdef", list, "Z");
    expect(list).toEqual(copy);
  });

  it("equals applying non-overlapping edits back to front (random)", () => {
    const rnd = mulberry32(7);
    for (let round = 0; round < 400; round++) {
      const len = Math.floor(rnd() * 30);
      let text = "";
      for (let i = 0; i < len; i++) text += "ab\nc "[Math.floor(rnd() * 5)];
      // Disjoint, sorted selections.
      const points = new Set<number>();
      const count = Math.floor(rnd() * 8);
      for (let i = 0; i < count * 2; i++) points.add(Math.floor(rnd() * (len + 1)));
      const sorted = [...points].sort((a, b) => a - b);
      const list: Selection[] = [];
      for (let i = 0; i + 1 < sorted.length; i += 2) {
        list.push(rnd() < 0.5 ? sel(sorted[i], sorted[i + 1]) : sel(sorted[i + 1], sorted[i]));
      }
      const ins = ["", "x", "yz", "\n"][Math.floor(rnd() * 4)];
      let expected = text;
      for (let i = list.length - 1; i >= 0; i--) {
        expected = expected.slice(0, selStart(list[i])) + ins + expected.slice(selEnd(list[i]));
      }
      expect(replaceSelections(text, list, ins).text).toBe(expected);
    }
  });
});

describe("deleteBackward and deleteForward", () => {
  it.each([
    { name: "caret at 0 (backward)", fn: deleteBackward, text: "abc", list: carets(0), out: "abc", cur: carets(0) },
    { name: "caret at end (forward)", fn: deleteForward, text: "abc", list: carets(3), out: "abc", cur: carets(3) },
    { name: "carets at 1 and 2 merge", fn: deleteBackward, text: "abc", list: carets(1, 2), out: "c", cur: carets(0) },
    {
      name: "selection deleted unchanged",
      fn: deleteBackward,
      text: "abcdef",
      list: [sel(1, 3), sel(5, 5)],
      out: "adf",
      cur: carets(1, 2),
    },
    {
      name: "touching ranges merge carets",
      fn: deleteBackward,
      text: "abcdef",
      list: [sel(1, 3), sel(4, 4)],
      out: "aef",
      cur: carets(1),
    },
    {
      name: "forward at two carets",
      fn: deleteForward,
      text: "abcd",
      list: carets(0, 2),
      out: "bd",
      cur: carets(0, 1),
    },
    {
      name: "backward over a surrogate pair",
      fn: deleteBackward,
      text: "a\u{1F600}b",
      list: carets(3),
      out: "ab",
      cur: carets(1),
    },
    {
      name: "forward over a surrogate pair",
      fn: deleteForward,
      text: "a\u{1F600}b",
      list: carets(1),
      out: "ab",
      cur: carets(1),
    },
  ])("$name", ({ fn, text, list, out, cur }) => {
    const r = fn(text, list);
    expect(r.text).toBe(out);
    expect(r.cursors).toEqual(cur);
  });

  it("typing after the merged Backspace inserts once", () => {
    const r = deleteBackward("abc", carets(1, 2));
    expect(replaceSelections(r.text, r.cursors, "x").text).toBe("xc");
  });
});

describe("wordAt", () => {
  it.each([
    { text: "foo bar", p: 1, out: { start: 0, end: 3, word: "foo" } },
    { text: "foo bar", p: 3, out: { start: 0, end: 3, word: "foo" } },
    { text: "a $x_1 b", p: 4, out: { start: 2, end: 6, word: "$x_1" } },
    { text: "a + b", p: 2, out: null },
    { text: "", p: 0, out: null },
  ])("$text at $p", ({ text, p, out }) => {
    expect(wordAt(text, p)).toEqual(out);
  });
});

describe("selectNextOccurrence", () => {
  const text = "foo bar foo baz foo";
  it.each([
    { name: "empty list unchanged", list: [], out: [] },
    { name: "caret in a word selects it", list: carets(1), out: [sel(0, 3)] },
    { name: "adds the next after the last end", list: [sel(0, 3)], out: [sel(0, 3), sel(8, 11)] },
    { name: "wraps to the start once", list: [sel(16, 19)], out: [sel(16, 19), sel(0, 3)] },
    {
      name: "never adds an exact duplicate",
      list: [sel(0, 3), sel(8, 11), sel(16, 19)],
      out: [sel(0, 3), sel(8, 11), sel(16, 19)],
    },
    { name: "searches from the largest end", list: [sel(16, 19), sel(0, 3)], out: [sel(16, 19), sel(0, 3)] },
    { name: "finds after the largest end", list: [sel(8, 11), sel(0, 3)], out: [sel(8, 11), sel(0, 3), sel(16, 19)] },
  ])("$name", ({ list, out }) => {
    expect(selectNextOccurrence(text, list)).toEqual(out);
  });
  it("a caret outside a word leaves the list unchanged", () => {
    expect(selectNextOccurrence("a + b", [sel(0, 1), sel(2, 2)])).toEqual([sel(0, 1), sel(2, 2)]);
  });
  it("an overlapping occurrence can be added", () => {
    expect(selectNextOccurrence("aaaa", [sel(0, 2)])).toEqual([sel(0, 2), sel(2, 4)]);
    expect(selectNextOccurrence("aaa", [sel(1, 3)])).toEqual([sel(1, 3), sel(0, 2)]);
  });
});

describe("occurrenceSelections", () => {
  it.each([
    {
      name: "word at caret, no whole-word test",
      text: "a cat a",
      list: carets(0),
      out: [sel(0, 1), sel(3, 4), sel(6, 7)],
    },
    { name: "selected text, no overlaps", text: "aaaaa", list: [sel(0, 2)], out: [sel(0, 2), sel(2, 4)] },
    { name: "no word: unchanged", text: "a + b", list: carets(2), out: carets(2) },
    { name: "case-sensitive", text: "Foo foo", list: [sel(4, 7)], out: [sel(4, 7)] },
  ])("$name", ({ text, list, out }) => {
    expect(occurrenceSelections(text, list)).toEqual(out);
  });
});

describe("addCaret, moveSelections, dedupeSelections", () => {
  it("addCaret appends unless a caret is already there", () => {
    expect(addCaret(carets(1), 4)).toEqual(carets(1, 4));
    expect(addCaret(carets(1, 4), 1)).toEqual(carets(1, 4));
    expect(addCaret([sel(1, 3)], 1)).toEqual([sel(1, 3), sel(1, 1)]);
  });

  it.each([
    { name: "carets move left", text: "abcd", list: carets(1, 3), dir: -1 as const, ext: false, out: carets(0, 2) },
    { name: "clamped at 0 and merged", text: "abcd", list: carets(0, 1), dir: -1 as const, ext: false, out: carets(0) },
    { name: "clamped at the end", text: "ab", list: carets(2), dir: 1 as const, ext: false, out: carets(2) },
    {
      name: "selection collapses to its start",
      text: "abcd",
      list: [sel(3, 1)],
      dir: -1 as const,
      ext: false,
      out: carets(1),
    },
    {
      name: "selection collapses to its end",
      text: "abcd",
      list: [sel(3, 1)],
      dir: 1 as const,
      ext: false,
      out: carets(3),
    },
    { name: "shift extends the head", text: "abcd", list: [sel(1, 2)], dir: 1 as const, ext: true, out: [sel(1, 3)] },
    {
      name: "steps over a surrogate pair",
      text: "a\u{1F600}b",
      list: carets(1, 3),
      dir: 1 as const,
      ext: false,
      out: carets(3, 4),
    },
    {
      name: "extends over a surrogate pair",
      text: "a\u{1F600}b",
      list: carets(3),
      dir: -1 as const,
      ext: true,
      out: [sel(3, 1)],
    },
  ])("$name", ({ text, list, dir, ext, out }) => {
    expect(moveSelections(text, list, dir, ext)).toEqual(out);
  });

  it("dedupe keeps the first and both directions", () => {
    expect(dedupeSelections([sel(1, 2), sel(2, 1), sel(1, 2), sel(0, 0)])).toEqual([sel(1, 2), sel(2, 1), sel(0, 0)]);
  });
});
