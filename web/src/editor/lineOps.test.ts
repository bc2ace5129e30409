import { describe, expect, it } from "vitest";
import { deleteLine, dragSelection, duplicateLine, indentBlock, moveLine, toggleLineComment } from "./lineOps";
import { commentToken } from "./text";

describe("commentToken", () => {
  it.each([
    ["a/b/main.ts", "//"],
    ["X.TSX", "//"],
    ["lib.c++", "//"],
    ["m.hxx", "//"],
    ["C:\\x\\y.rs", "//"],
    ["s.py", "#"],
    ["conf.yml", "#"],
    ["Cargo.toml", "#"],
    ["run.zsh", "#"],
    ["q.sql", "--"],
    ["site.css", null],
    ["data.json", null],
    ["README.md", null],
    ["Makefile", null],
    ["dir.d/file", null],
  ])("%s -> %s", (key, token) => {
    expect(commentToken(key)).toBe(token);
  });
});

describe("indentBlock", () => {
  it.each([
    {
      name: "indent two lines",
      text: "a\nb\nc",
      s: 0,
      e: 3,
      out: false,
      res: { text: "  a\n  b\nc", start: 2, end: 7 },
    },
    {
      name: "selection ending after a newline leaves the next line",
      text: "a\nb\nc",
      s: 0,
      e: 2,
      out: false,
      res: { text: "  a\nb\nc", start: 2, end: 4 },
    },
    {
      name: "empty lines stay empty",
      text: "a\n\nb",
      s: 0,
      e: 4,
      out: false,
      res: { text: "  a\n\n  b", start: 2, end: 8 },
    },
    {
      name: "first line empty keeps the start",
      text: "\nb",
      s: 0,
      e: 2,
      out: false,
      res: { text: "\n  b", start: 0, end: 4 },
    },
    {
      name: "outdent tab, two spaces, one space",
      text: "\tx\n   y\n z",
      s: 0,
      e: 10,
      out: true,
      res: { text: "x\n y\nz", start: 0, end: 6 },
    },
    {
      name: "outdent of a caret line",
      text: "a\n    b",
      s: 5,
      e: 5,
      out: true,
      res: { text: "a\n  b", start: 3, end: 3 },
    },
    {
      name: "outdent start stays within the block",
      text: "  ab",
      s: 1,
      e: 1,
      out: true,
      res: { text: "ab", start: 0, end: 0 },
    },
    { name: "nothing to outdent", text: "a\nb", s: 0, e: 3, out: true, res: null },
  ])("$name", ({ text, s, e, out, res }) => {
    expect(indentBlock(text, s, e, out)).toEqual(res);
  });
});

describe("toggleLineComment", () => {
  it.each([
    {
      name: "comment keeps each line's indentation",
      text: "  a\nb",
      s: 0,
      e: 5,
      tok: "//",
      res: { text: "  // a\n// b", start: 3, end: 11 },
    },
    {
      name: "uncomment restores",
      text: "  // a\n// b",
      s: 0,
      e: 11,
      tok: "//",
      res: { text: "  a\nb", start: 0, end: 5 },
    },
    {
      name: "bare token without space",
      text: "#a\n# b",
      s: 0,
      e: 6,
      tok: "#",
      res: { text: "a\nb", start: 0, end: 3 },
    },
    {
      name: "mixed block gets commented",
      text: "// a\nb",
      s: 0,
      e: 6,
      tok: "//",
      res: { text: "// // a\n// b", start: 3, end: 12 },
    },
    {
      name: "blank lines untouched",
      text: "a\n  \nb",
      s: 0,
      e: 6,
      tok: "--",
      res: { text: "-- a\n  \n-- b", start: 3, end: 12 },
    },
    {
      name: "caret moves with the inserted token",
      text: "x\nab",
      s: 3,
      e: 3,
      tok: "//",
      res: { text: "x\n// ab", start: 6, end: 6 },
    },
    { name: "all blank: nothing", text: " \n\t", s: 0, e: 3, tok: "//", res: null },
  ])("$name", ({ text, s, e, tok, res }) => {
    expect(toggleLineComment(text, s, e, tok)).toEqual(res);
  });
});

describe("deleteLine", () => {
  it.each([
    { name: "only line", text: "abc", p: 1, res: { text: "", caret: 0 } },
    { name: "middle line, caret keeps column", text: "ab\ncdef\ngh", p: 6, res: { text: "ab\ngh", caret: 5 } },
    { name: "last line takes the newline before it", text: "ab\ncdef", p: 6, res: { text: "ab", caret: 2 } },
    { name: "empty line after a final newline", text: "a\n", p: 2, res: { text: "a", caret: 0 } },
    {
      name: "line before a final empty line takes the final newline",
      text: "a\nb\n",
      p: 3,
      res: { text: "a", caret: 1 },
    },
    { name: "line before a final empty line, caret at its start", text: "a\nb\n", p: 2, res: { text: "a", caret: 0 } },
    { name: "only line with a final newline", text: "abc\n", p: 1, res: { text: "", caret: 0 } },
    { name: "first line", text: "abc\nd", p: 2, res: { text: "d", caret: 1 } },
  ])("$name", ({ text, p, res }) => {
    expect(deleteLine(text, p)).toEqual(res);
  });
});

describe("moveLine and duplicateLine", () => {
  it.each([
    { name: "down", text: "ab\ncde\nf", p: 1, down: true, res: { text: "cde\nab\nf", caret: 5 } },
    { name: "up", text: "ab\ncde\nf", p: 5, down: false, res: { text: "cde\nab\nf", caret: 2 } },
    { name: "down onto a final empty line", text: "ab\n", p: 2, down: true, res: { text: "\nab", caret: 3 } },
    { name: "first line up: nothing", text: "ab\ncd", p: 1, down: false, res: null },
    { name: "last line down: nothing", text: "ab\ncd", p: 4, down: true, res: null },
  ])("moveLine $name", ({ text, p, down, res }) => {
    expect(moveLine(text, p, down)).toEqual(res);
  });

  it.each([
    { name: "last line without final newline", text: "ab\ncd", p: 4, res: { text: "ab\ncd\ncd", caret: 7 } },
    { name: "first line", text: "ab\ncd", p: 0, res: { text: "ab\nab\ncd", caret: 3 } },
    { name: "empty text", text: "", p: 0, res: { text: "\n", caret: 1 } },
  ])("duplicateLine $name", ({ text, p, res }) => {
    expect(duplicateLine(text, p)).toEqual(res);
  });
});

describe("dragSelection", () => {
  it.each([
    {
      name: "move forward",
      text: "abcdef",
      s: 0,
      e: 2,
      drop: 4,
      copy: false,
      res: { text: "cdabef", start: 2, end: 4 },
    },
    {
      name: "move backward",
      text: "abcdef",
      s: 3,
      e: 5,
      drop: 1,
      copy: false,
      res: { text: "adebcf", start: 1, end: 3 },
    },
    { name: "move onto itself", text: "abcdef", s: 1, e: 3, drop: 3, copy: false, res: null },
    {
      name: "copy inside itself",
      text: "abcdef",
      s: 1,
      e: 3,
      drop: 2,
      copy: true,
      res: { text: "abbccdef", start: 2, end: 4 },
    },
    {
      name: "drop clamped to the end",
      text: "abc",
      s: 0,
      e: 1,
      drop: 99,
      copy: false,
      res: { text: "bca", start: 2, end: 3 },
    },
    { name: "empty range", text: "abc", s: 1, e: 1, drop: 0, copy: true, res: null },
    {
      name: "drop inside a surrogate pair snaps to its start",
      text: "x\u{1F600}y",
      s: 3,
      e: 4,
      drop: 2,
      copy: true,
      res: { text: "xy\u{1F600}y", start: 1, end: 2 },
    },
  ])("$name", ({ text, s, e, drop, copy, res }) => {
    expect(dragSelection(text, s, e, drop, copy)).toEqual(res);
  });
});
