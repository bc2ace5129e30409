import { describe, expect, it } from "vitest";
import { lineDiff, type DiffRow } from "./lineDiff";

const rows = (spec: string): DiffRow[] =>
  spec === ""
    ? []
    : spec.split(" ").map((s) => ({ type: ({ "=": "same", "-": "del", "+": "add" } as const)[s[0] as "=" | "-" | "+"], text: s.slice(1) }));

describe("lineDiff", () => {
  it.each([
    ["equal texts", "a\nb", "a\nb", "=a =b", 0, 0],
    ["empty old text against one line", "", "x", "- +x", 1, 1],
    ["a final newline added", "a\nb", "a\nb\n", "=a =b +", 1, 0],
    ["a changed middle line", "a\nb\nc", "a\nB\nc", "=a -b +B =c", 1, 1],
    ["removed lines come before added ones in a block", "a\nb\nc\nd", "a\nX\nY\nd", "=a -b -c +X +Y =d", 2, 2],
    ["lines left over at the end", "a\nb\nc", "a", "=a -b -c", 0, 2],
    ["lines added at the top", "c", "a\nb\nc", "+a +b =c", 2, 0],
    ["a repeated line matched once", "x\nx", "x", "=x -x", 0, 1],
  ])("%s", (_name, a, b, expected, add, del) => {
    expect(lineDiff(a, b)).toEqual({ rows: rows(expected), add, del, tooBig: false });
  });

  it("compares texts of exactly 1500 lines and reports only counts above", () => {
    const lines = (n: number, tag = "l") => Array.from({ length: n }, (_, i) => `${tag}${i}`).join("\n");
    const at = lineDiff(lines(1500), lines(1500, "m"));
    expect(at.tooBig).toBe(false);
    expect([at.add, at.del, at.rows.length]).toEqual([1500, 1500, 3000]);
    expect(lineDiff(lines(1501), "a\nb\nc")).toEqual({ rows: [], add: 3, del: 1501, tooBig: true });
    expect(lineDiff("a", lines(1501))).toEqual({ rows: [], add: 1501, del: 1, tooBig: true });
  });
});
