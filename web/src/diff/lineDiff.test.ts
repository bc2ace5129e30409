import { describe, expect, it } from "vitest";
import { LINE_DIFF_CAP, lineDiff } from "./lineDiff";

const show = (oldText: string, proposal: string) => {
  const d = lineDiff(oldText, proposal);
  return {
    rows: d.rows.map((r) => `${r.type === "same" ? " " : r.type === "del" ? "-" : "+"}${r.text}`),
    add: d.add,
    del: d.del,
  };
};

describe("lineDiff", () => {
  it.each([
    { what: "equal texts", old: "a\nb", proposal: "a\nb", rows: [" a", " b"], add: 0, del: 0 },
    { what: "empty old text against one line", old: "", proposal: "x", rows: ["-", "+x"], add: 1, del: 1 },
    { what: "only a final newline added", old: "a\nb", proposal: "a\nb\n", rows: [" a", " b", "+"], add: 1, del: 0 },
    {
      what: "a changed middle line",
      old: "a\nb\nc",
      proposal: "a\nB\nc",
      rows: [" a", "-b", "+B", " c"],
      add: 1,
      del: 1,
    },
    {
      what: "removed lines come before added ones in a block",
      old: "k\nx\ny\nk2",
      proposal: "k\nX\nY\nk2",
      rows: [" k", "-x", "-y", "+X", "+Y", " k2"],
      add: 2,
      del: 2,
    },
    { what: "lines only removed", old: "a\nb\nc\nd", proposal: "a\nd", rows: [" a", "-b", "-c", " d"], add: 0, del: 2 },
    {
      what: "lines only inserted at the start",
      old: "c",
      proposal: "a\nb\nc",
      rows: ["+a", "+b", " c"],
      add: 2,
      del: 0,
    },
    { what: "a moved line", old: "a\nb\nc", proposal: "b\nc\na", rows: ["-a", " b", " c", "+a"], add: 1, del: 1 },
    {
      what: "carriage returns are part of the line",
      old: "a\r\nb",
      proposal: "a\nb",
      rows: ["-a\r", "+a", " b"],
      add: 1,
      del: 1,
    },
  ])("$what", ({ old, proposal, rows, add, del }) => {
    expect(show(old, proposal)).toEqual({ rows, add, del });
    expect(lineDiff(old, proposal).tooBig).toBe(false);
  });

  const lines = (n: number, tag = "l") => Array.from({ length: n }, (_, i) => `${tag}${i}`).join("\n");

  it("compares texts of exactly the cap", () => {
    const old = lines(LINE_DIFF_CAP);
    const proposal = old.replace("l700\n", "changed\n");
    const d = lineDiff(old, proposal);
    expect(d).toMatchObject({ tooBig: false, add: 1, del: 1 });
    expect(d.rows.length).toBe(LINE_DIFF_CAP + 1);
    expect(d.rows[700]).toEqual({ type: "del", text: "l700" });
    expect(d.rows[701]).toEqual({ type: "add", text: "changed" });
  });

  it.each([
    { old: lines(1501), proposal: "a\nb\nc", add: 3, del: 1501 },
    { old: "x", proposal: lines(1501), add: 1501, del: 1 },
  ])("over the cap reports only line counts ($del → $add)", ({ old, proposal, add, del }) => {
    expect(lineDiff(old, proposal)).toEqual({ rows: [], add, del, tooBig: true });
  });

  const lcs = (a: string[], b: string[]): number =>
    a.length === 0 || b.length === 0
      ? 0
      : a[0] === b[0]
        ? 1 + lcs(a.slice(1), b.slice(1))
        : Math.max(lcs(a.slice(1), b), lcs(a, b.slice(1)));

  it("rows rebuild both texts and keep a longest common run of lines", () => {
    let seed = 7;
    const rnd = (n: number) => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed % n;
    };
    for (let k = 0; k < 200; k++) {
      const pick = () => Array.from({ length: rnd(8) }, () => "abc"[rnd(3)]).join("\n");
      const old = pick();
      const proposal = pick();
      const d = lineDiff(old, proposal);
      expect(
        d.rows
          .filter((r) => r.type !== "add")
          .map((r) => r.text)
          .join("\n"),
      ).toBe(old);
      expect(
        d.rows
          .filter((r) => r.type !== "del")
          .map((r) => r.text)
          .join("\n"),
      ).toBe(proposal);
      // As many lines kept as the longest common subsequence has.
      expect(d.rows.length - d.add - d.del).toBe(lcs(old.split("\n"), proposal.split("\n")));
    }
  });
});
