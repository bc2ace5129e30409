import { describe, expect, it } from "vitest";
import { type Changed, UNDO_LIMIT, UndoHistory, diffAgainst, expandEntry, popEntry, widenChanged } from "./undo";
import { mulberry32 } from "./testRandom";

function clocked() {
  let t = 1000;
  const h = new UndoHistory(() => t);
  return { h, advance: (ms: number) => (t += ms) };
}

/** Plays commits of `texts` (each after a gap) against one tab; returns the final current text. */
function play(
  h: UndoHistory,
  advance: (ms: number) => void,
  steps: { text: string; gap: number; force?: boolean }[],
  start = "",
) {
  let cur = start;
  for (const s of steps) {
    advance(s.gap);
    h.record(1, { text: cur, caret: cur.length }, s.force ?? false);
    cur = s.text;
  }
  return cur;
}

describe("coalescing", () => {
  it.each([
    { name: "gaps of 400 ms coalesce", gaps: [0, 400, 400], undoTo: [""] },
    { name: "a gap of 401 ms starts a step", gaps: [0, 400, 401], undoTo: ["ab", ""] },
    { name: "sliding window: long fast run is one step", gaps: [0, 300, 300, 300, 300], undoTo: [""] },
  ])("$name", ({ gaps, undoTo }) => {
    const { h, advance } = clocked();
    const letters = "abcdefgh";
    let cur = play(
      h,
      advance,
      gaps.map((gap, i) => ({ text: letters.slice(0, i + 1), gap })),
    );
    const seen: string[] = [];
    for (;;) {
      const r = h.undo(1, { text: cur, caret: 0 });
      if (!r) break;
      seen.push(r.text);
      cur = r.text;
    }
    expect(seen).toEqual(undoTo);
  });

  it("a forced commit after typing makes its own step and the next character another", () => {
    const { h, advance } = clocked();
    let cur = play(h, advance, [
      { text: "a", gap: 0 },
      { text: "ab", gap: 10 },
      { text: "AB", gap: 10, force: true },
      { text: "ABc", gap: 10 },
    ]);
    const seen: string[] = [];
    for (let r = h.undo(1, { text: cur, caret: 0 }); r; r = h.undo(1, { text: cur, caret: 0 })) {
      seen.push(r.text);
      cur = r.text;
    }
    expect(seen).toEqual(["AB", "ab", ""]);
  });

  it("two forced commits from the same text record one snapshot", () => {
    const { h } = clocked();
    h.record(1, { text: "x", caret: 0 }, true);
    h.record(1, { text: "x", caret: 1 }, true);
    expect(h.map.get(1)!.undo).toHaveLength(1);
  });
});

describe("undo and redo", () => {
  it("restores snapshots with their carets and redo mirrors undo", () => {
    const { h } = clocked();
    h.record(1, { text: "", caret: 0 }, true);
    h.record(1, { text: "one", caret: 3 }, true);
    expect(h.undo(1, { text: "one two", caret: 7 })).toEqual({ text: "one", caret: 3 });
    expect(h.undo(1, { text: "one", caret: 3 })).toEqual({ text: "", caret: 0 });
    expect(h.undo(1, { text: "", caret: 0 })).toBeUndefined();
    expect(h.redo(1, { text: "", caret: 0 })).toEqual({ text: "one", caret: 3 });
    expect(h.redo(1, { text: "one", caret: 3 })).toEqual({ text: "one two", caret: 7 });
    expect(h.redo(1, { text: "one two", caret: 7 })).toBeUndefined();
  });

  it("any change empties the redo stack, even one that coalesces", () => {
    const { h, advance } = clocked();
    h.record(1, { text: "a", caret: 1 });
    advance(10);
    h.undo(1, { text: "ab", caret: 2 });
    expect(h.map.get(1)!.redo).toHaveLength(1);
    h.record(1, { text: "a", caret: 1 });
    expect(h.map.get(1)!.redo).toHaveLength(0);
    // After an undo the next change starts a new step (lastTime is 0).
    expect(h.map.get(1)!.undo).toHaveLength(1);
  });

  it("undo with an empty stack keeps the redo stack", () => {
    const { h } = clocked();
    h.record(1, { text: "a", caret: 0 }, true);
    h.undo(1, { text: "b", caret: 0 });
    expect(h.undo(1, { text: "a", caret: 0 })).toBeUndefined();
    expect(h.map.get(1)!.redo).toHaveLength(1);
  });

  it("keeps tabs apart and drops a closed tab", () => {
    const { h } = clocked();
    h.record(1, { text: "one", caret: 0 }, true);
    h.record(2, { text: "two", caret: 0 }, true);
    expect(h.undo(2, { text: "x", caret: 0 })?.text).toBe("two");
    h.drop(1);
    expect(h.undo(1, { text: "x", caret: 0 })).toBeUndefined();
  });

  it("caps the undo stack at 300 steps", () => {
    const { h } = clocked();
    for (let i = 0; i <= UNDO_LIMIT; i++) h.record(1, { text: `v${i}`, caret: i }, true);
    const stack = h.map.get(1)!.undo;
    expect(stack).toHaveLength(UNDO_LIMIT);
    let cur = "last";
    let n = 0;
    for (let r = h.undo(1, { text: cur, caret: 0 }); r; r = h.undo(1, { text: cur, caret: 0 })) {
      cur = r.text;
      n++;
    }
    expect(n).toBe(UNDO_LIMIT);
    expect(cur).toBe("v1");
  });

  it("keeps only the tops of the stacks whole", () => {
    const { h } = clocked();
    for (let i = 0; i < 5; i++) h.record(1, { text: "x".repeat(i), caret: i }, true);
    const kinds = h.map.get(1)!.undo.map((e) => e.kind);
    expect(kinds).toEqual(["diff", "diff", "diff", "diff", "full"]);
  });

  it("a diff top is an invariant error", () => {
    expect(() => popEntry([diffAgainst("a", "b", 0)])).toThrow("history invariant: top must be full");
  });
});

describe("diffAgainst", () => {
  it.each([
    { base: "hello world", text: "hello there world" },
    { base: "aaa", text: "aa" },
    { base: "aa", text: "aaaa" },
    { base: "", text: "abc" },
    { base: "abc", text: "" },
    { base: "abcabc", text: "abc" },
  ])("rebuilds $text from $base", ({ base, text }) => {
    const d = diffAgainst(base, text, 3);
    expect(d.start).toBeLessThanOrEqual(d.baseEnd);
    expect(expandEntry(d, base)).toEqual({ kind: "full", text, caret: 3 });
  });
});

describe("random commit sequences", () => {
  it("undone entirely and redone entirely give back every text", () => {
    const rnd = mulberry32(42);
    for (let round = 0; round < 60; round++) {
      let t = 0;
      const h = new UndoHistory(() => t);
      let cur = "";
      const history: string[] = [];
      const steps = 1 + Math.floor(rnd() * 40);
      for (let i = 0; i < steps; i++) {
        const p = Math.floor(rnd() * (cur.length + 1));
        const q = Math.min(cur.length, p + Math.floor(rnd() * 3));
        const next = cur.slice(0, p) + "xy\n".slice(0, Math.floor(rnd() * 4)) + cur.slice(q);
        t += 1000; // every commit is its own step
        h.record(1, { text: cur, caret: p }, rnd() < 0.3);
        if (history[history.length - 1] !== cur) history.push(cur);
        cur = next;
      }
      const final = cur;
      const undone: string[] = [];
      for (let r = h.undo(1, { text: cur, caret: 0 }); r; r = h.undo(1, { text: cur, caret: 0 })) {
        cur = r.text;
        undone.push(cur);
      }
      // Commits that changed nothing record no new snapshot; every distinct text comes back.
      expect(undone.reverse()).toEqual(history);
      const redone: string[] = [];
      for (let r = h.redo(1, { text: cur, caret: 0 }); r; r = h.redo(1, { text: cur, caret: 0 })) {
        cur = r.text;
        redone.push(cur);
      }
      expect(cur).toBe(final);
      expect(redone).toEqual([...history.slice(1), final]);
    }
  });

  it("steps recorded with the changes told restore what steps found by comparing the texts restore", () => {
    const rnd = mulberry32(9);
    for (let round = 0; round < 80; round++) {
      let t = 0;
      const told = new UndoHistory(() => t);
      const plain = new UndoHistory(() => t);
      let changed: Changed | null = null;
      let cur = "ab\ncd";
      for (let i = 0, steps = 1 + Math.floor(rnd() * 40); i < steps; i++) {
        const from = Math.floor(rnd() * (cur.length + 1));
        const oldEnd = Math.min(cur.length, from + Math.floor(rnd() * 3));
        const ins = ["", "x", "\n", "ab"][Math.floor(rnd() * 4)];
        const next = cur.slice(0, from) + ins + cur.slice(oldEnd);
        t += rnd() < 0.6 ? 100 : 1000;
        const force = rnd() < 0.1;
        const onTop = told.record(1, { text: cur, caret: from }, force, changed);
        plain.record(1, { text: cur, caret: from }, force);
        // As the editor does: an unknown range now and then (a change it could not tell).
        const since: Changed | null = onTop ? { lo: 1, hi: 0 } : changed;
        changed = since && rnd() < 0.9 ? widenChanged(since, { from, oldEnd, newEnd: from + ins.length }) : null;
        cur = next;
      }
      const undoAll = (h: UndoHistory) => {
        const out: string[] = [];
        let text = cur;
        for (let r = h.undo(1, { text, caret: 0 }); r; r = h.undo(1, { text, caret: 0 }))
          out.push((text = r.text) + "@" + r.caret);
        return out;
      };
      expect(undoAll(told)).toEqual(undoAll(plain));
    }
  });
});
