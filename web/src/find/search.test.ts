import { describe, expect, it } from "vitest";
import { digitsOnly, gotoTarget } from "./goto";
import {
  MATCH_CAP,
  NO_OPTIONS,
  type FindOptions,
  clampActive,
  counterText,
  escapeRegExp,
  findMatches,
  nextActive,
  prevActive,
  replaceAllMatches,
  replaceMatch,
  replacedToast,
  searchPattern,
} from "./search";

const opts = (o: Partial<FindOptions> = {}): FindOptions => ({ ...NO_OPTIONS, ...o });
const spans = (text: string, query: string, o: Partial<FindOptions> = {}) =>
  findMatches(text, query, opts(o)).matches.map((m) => text.slice(m.start, m.end) + "@" + m.start);

describe("pattern building", () => {
  it("escapes every metacharacter", () => {
    const meta = ".*+?^${}()|[]\\";
    expect(escapeRegExp(meta)).toBe("\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\");
    expect(new RegExp(escapeRegExp(meta)).test(meta)).toBe(true);
    expect(escapeRegExp("a-b/c")).toBe("a-b/c");
  });

  it.each([
    { query: "a.b", o: {}, source: "a\\.b", flags: "gi" },
    { query: "a.b", o: { regex: true }, source: "a.b", flags: "gi" },
    { query: "x|y", o: { wholeWord: true, caseSensitive: true }, source: "\\b(?:x\\|y)\\b", flags: "g" },
    { query: "x|y", o: { wholeWord: true, regex: true }, source: "\\b(?:x|y)\\b", flags: "gi" },
  ])("$query $o", ({ query, o, source, flags }) => {
    const re = searchPattern(query, opts(o));
    expect(re.source).toBe(source);
    expect(re.flags).toBe(flags);
  });

  it.each([
    { what: "literal .* finds only the two characters", text: "a.*b abb", query: ".*", o: {}, want: [".*@1"] },
    {
      what: "case-insensitive by default",
      text: "Foo foo FOO",
      query: "foo",
      o: {},
      want: ["Foo@0", "foo@4", "FOO@8"],
    },
    { what: "case-sensitive", text: "Foo foo FOO", query: "foo", o: { caseSensitive: true }, want: ["foo@4"] },
    {
      what: "whole word skips the a in cat",
      text: "a cat a_b a",
      query: "a",
      o: { wholeWord: true },
      want: ["a@0", "a@10"],
    },
    {
      what: "whole word around an alternation",
      text: "ab a b",
      query: "a|b",
      o: { wholeWord: true, regex: true },
      want: ["a@3", "b@5"],
    },
    { what: "no multi-line mode: ^ only at the start", text: "x\nx", query: "^x", o: { regex: true }, want: ["x@0"] },
    { what: "matches do not overlap", text: "aaaa", query: "aa", o: {}, want: ["aa@0", "aa@2"] },
    { what: "empty query", text: "abc", query: "", o: {}, want: [] },
  ])("$what", ({ text, query, o, want }) => {
    expect(spans(text, query, o)).toEqual(want);
  });

  it("an invalid regular expression is an error, not an exception", () => {
    expect(findMatches("a(b", "(", opts({ regex: true }))).toEqual({ matches: [], error: "invalid regex" });
    expect(findMatches("a(b", "(", opts())).toEqual({ matches: [{ start: 1, end: 2 }], error: null });
    expect(findMatches("abc", "", opts({ regex: true }))).toEqual({ matches: [], error: null });
  });
});

describe("empty matches", () => {
  it.each([
    {
      what: "x* at every position without x",
      text: "axb",
      want: [
        [0, 0],
        [1, 2],
        [2, 2],
        [3, 3],
      ],
    },
    {
      what: "a surrogate pair is stepped over whole",
      text: "a\u{1F600}b",
      want: [
        [0, 0],
        [1, 1],
        [3, 3],
        [4, 4],
      ],
    },
    { what: "empty text", text: "", want: [[0, 0]] },
  ])("$what", ({ text, want }) => {
    const r = findMatches(text, "x*", opts({ regex: true }));
    expect(r.matches.map((m) => [m.start, m.end])).toEqual(want);
  });

  it("replace all inserts at each empty match and never splits a pair", () => {
    const text = "a\u{1F600}xb";
    const r = replaceAllMatches(text, "x*", "-", opts({ regex: true }));
    expect(r).toEqual({ text: "-a-\u{1F600}--b-", count: 5 });
  });
});

describe("the cap", () => {
  const text = "ab ".repeat(250_000);

  it("records the match that goes over the cap and stops", () => {
    expect(findMatches(text, "ab", opts()).matches.length).toBe(MATCH_CAP + 1);
  });

  it("replace all replaces every match, past the cap", () => {
    const r = replaceAllMatches(text, "ab", "c", opts());
    expect(r.count).toBe(250_000);
    expect(r.text).toBe("c ".repeat(250_000));
  }, 30_000);
});

describe("replacement", () => {
  it.each([
    {
      what: "$1 stays two characters",
      text: "foo bar",
      query: "(o+)",
      o: { regex: true },
      repl: "$1",
      want: "f$1 bar",
      count: 1,
    },
    { what: "$& and $$ stay too", text: "a-a", query: "a", o: {}, repl: "$&$$", want: "$&$$-$&$$", count: 2 },
    { what: "no match leaves the text", text: "abc", query: "z", o: {}, repl: "y", want: "abc", count: 0 },
    {
      what: "invalid pattern replaces nothing",
      text: "abc",
      query: "[",
      o: { regex: true },
      repl: "y",
      want: "abc",
      count: 0,
    },
    {
      what: "the replacement may contain the query",
      text: "a a",
      query: "a",
      o: {},
      repl: "aa",
      want: "aa aa",
      count: 2,
    },
  ])("$what", ({ text, query, o, repl, want, count }) => {
    expect(replaceAllMatches(text, query, repl, opts(o))).toEqual({ text: want, count });
  });

  it("replace one is verbatim", () => {
    expect(replaceMatch("one two", { start: 4, end: 7 }, "$1")).toBe("one $1");
  });

  it.each([
    [1, "Replaced 1 occurrence"],
    [2, "Replaced 2 occurrences"],
    [200_001, "Replaced 200001 occurrences"],
  ])("toast for %i", (n, text) => expect(replacedToast(n)).toBe(text));
});

describe("counter and active match", () => {
  it.each([
    { query: "", count: 0, active: 0, error: null, want: "" },
    { query: "zz", count: 0, active: 0, error: null, want: "No results" },
    { query: "a", count: 12, active: 2, error: null, want: "3 of 12" },
    { query: "(", count: 0, active: 0, error: "invalid regex", want: "invalid regex" },
  ])("$want", ({ query, count, active, error, want }) => {
    expect(counterText(query, count, active, error)).toBe(want);
  });

  it.each([
    { active: 0, count: 3, next: 1, prev: 2, clamp: 0 },
    { active: 2, count: 3, next: 0, prev: 1, clamp: 2 },
    { active: 5, count: 3, next: 0, prev: 1, clamp: 2 },
    { active: 4, count: 0, next: 0, prev: 0, clamp: 0 },
  ])("from $active of $count", ({ active, count, next, prev, clamp }) => {
    const a = clampActive(active, count);
    expect([a, nextActive(a, count), prevActive(a, count)]).toEqual([clamp, next, prev]);
  });
});

describe("go to line", () => {
  it.each([
    { field: "", lines: 10, want: null },
    { field: "0", lines: 10, want: null },
    { field: "00", lines: 10, want: null },
    { field: "1", lines: 10, want: 0 },
    { field: "7", lines: 10, want: 6 },
    { field: "10", lines: 10, want: 9 },
    { field: "11", lines: 10, want: 9 },
    { field: "99999999999999999999999", lines: 3, want: 2 },
    { field: "007", lines: 10, want: 6 },
  ])("'$field' of $lines lines", ({ field, lines, want }) => {
    expect(gotoTarget(field, lines)).toBe(want);
  });

  it.each([
    ["12ab3", "123"],
    ["-5", "5"],
    ["١٢", ""],
    ["4.5e2", "452"],
  ])("keeps the digits of %j", (typed, kept) => expect(digitsOnly(typed)).toBe(kept));
});
