import { describe, expect, it } from "vitest";
import { type Replacement, coalesce, editOf } from "./replacement";

/** `text` with [from, to) replaced by `insert`, and that change as a Replacement. */
function replace(text: string, from: number, to: number, insert: string): { text: string; r: Replacement } {
  return { text: text.slice(0, from) + insert + text.slice(to), r: { from, to, end: from + insert.length } };
}

/** `before` with `r` applied, the inserted text read from `after`. */
function apply(before: string, r: Replacement, after: string): string {
  const e = editOf(r, after);
  return before.slice(0, e.from) + e.insert + before.slice(e.to);
}

describe("coalesce", () => {
  // "0123456789" edited twice; `want` is the one replacement of the original text.
  it.each([
    { name: "second inside the first's insert", a: [2, 4, "abcd"], b: [3, 5, "X"], want: { from: 2, to: 4, end: 5 } },
    { name: "second after the first, with a gap", a: [1, 2, "ab"], b: [6, 7, ""], want: { from: 1, to: 6, end: 6 } },
    { name: "second before the first, with a gap", a: [6, 8, "x"], b: [1, 2, "pq"], want: { from: 1, to: 8, end: 8 } },
    { name: "second covers the first", a: [4, 5, "xyz"], b: [2, 9, "Q"], want: { from: 2, to: 7, end: 3 } },
    { name: "typing on at the end of the first", a: [3, 3, "a"], b: [4, 4, "b"], want: { from: 3, to: 3, end: 5 } },
    {
      name: "backspace over the first's insert and one more",
      a: [5, 5, "a"],
      b: [4, 6, ""],
      want: { from: 4, to: 5, end: 4 },
    },
    { name: "both at the start", a: [0, 0, "a"], b: [0, 0, "b"], want: { from: 0, to: 0, end: 2 } },
    { name: "both at the end", a: [10, 10, "a"], b: [11, 11, "b"], want: { from: 10, to: 10, end: 12 } },
    { name: "delete everything, then type", a: [0, 10, ""], b: [0, 0, "z"], want: { from: 0, to: 10, end: 1 } },
  ] as const)("$name", ({ a, b, want }) => {
    const t0 = "0123456789";
    const one = replace(t0, a[0], a[1], a[2]);
    const two = replace(one.text, b[0], b[1], b[2]);
    const c = coalesce(one.r, two.r);
    expect(c).toEqual(want);
    expect(apply(t0, c, two.text)).toBe(two.text);
  });

  it("random sequences coalesce to one replacement that gives the text the edits give one by one", () => {
    // A small deterministic generator, so that a failure is reproducible.
    let seed = 12345;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ["", "a", "é", "😀", "\n", "xyz", "\r\n"];
    for (let run = 0; run < 300; run++) {
      const start = "start é😀\nline two\n".repeat(1 + next(3));
      let text = start;
      let c: Replacement | null = null;
      const steps = 1 + next(12);
      for (let i = 0; i < steps; i++) {
        const from = next(text.length + 1);
        const to = from + next(Math.min(6, text.length - from) + 1);
        const step = replace(text, from, to, pieces[next(pieces.length)]);
        text = step.text;
        c = c === null ? step.r : coalesce(c, step.r);
        expect(apply(start, c, text), `run ${run}, step ${i}`).toBe(text);
      }
    }
  });
});
