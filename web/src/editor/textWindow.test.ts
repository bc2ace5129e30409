import { describe, expect, it } from "vitest";
import { layoutAfterChange, makeLayout } from "./layout";
import { mulberry32 } from "./testRandom";
import { lineAfter } from "./planWindow";
import {
  type ComposedDoc,
  type DocSelection,
  documentAfterInput,
  dragTail,
  areaSelection,
  clipped,
  covers,
  cursorLines,
  lineAt,
  linesOf,
  maxWindowLines,
  placeWindow,
  selectionFromArea,
  spliceArea,
  windowAfterEdit,
  windowOf,
} from "./textWindow";

const doc = Array.from({ length: 10 }, (_, i) => `line${i}`).join("\n"); // lines of 5 chars + "\n"
const starts = Array.from({ length: 11 }, (_, i) => i * 6);

describe("window placement", () => {
  it("holds whole lines, clamped to the document", () => {
    const w = windowOf(starts, 3, 5);
    expect(w).toEqual({ firstLine: 3, lastLine: 5, start: 18, end: 35 });
    expect(doc.slice(w.start, w.end)).toBe("line3\nline4\nline5");
    expect(placeWindow(starts, 1, 2, 4)).toEqual({ firstLine: 0, lastLine: 6, start: 0, end: 41 });
    expect(placeWindow(starts, 8, 9, 4).lastLine).toBe(9);
  });
  it("covers the focus with slack, except where the document ends", () => {
    const w = windowOf(starts, 0, 5);
    expect(covers(w, 10, 0, 2, 3)).toBe(true);
    expect(covers(w, 10, 1, 3, 3)).toBe(false);
    expect(covers(windowOf(starts, 4, 9), 10, 9, 9, 5)).toBe(true);
  });
  it.each([
    { case: "entries in view", first: 510, last: 512, view: [500, 537], want: [499, 538] },
    { case: "entries over a hundred lines above the view", first: 400, last: 530, view: [500, 537], want: [399, 538] },
    { case: "entries below the view", first: 530, last: 600, view: [500, 537], want: [499, 601] },
    { case: "spread wider than a window", first: 100, last: 600, view: [500, 537], want: null },
  ])("the lines of a window for multi-cursor entries: $case", ({ first, last, view, want }) => {
    const got = cursorLines(first, last, view[0], view[1], 38);
    expect(got).toEqual(want);
    if (got) expect(got[1] - got[0] + 1).toBeLessThanOrEqual(maxWindowLines(38));
  });
  it("finds the lines a list of selections reaches", () => {
    expect(linesOf(starts, [])).toBeNull();
    expect(
      linesOf(starts, [
        { anchor: 40, head: 13 },
        { anchor: 7, head: 7 },
      ]),
    ).toEqual([1, 6]);
  });
  it("finds the line of an offset", () => {
    expect([0, 5, 6, 59].map((o) => lineAt(starts, o))).toEqual([0, 0, 1, 9]);
  });
});

describe("selections across the window's edges", () => {
  const w = windowOf(starts, 3, 5); // 18..35
  it("shows the part inside the window, keeping the direction", () => {
    expect(areaSelection(w, { anchor: 2, head: 20 })).toEqual({ start: 0, end: 2, direction: "forward" });
    expect(areaSelection(w, { anchor: 50, head: 20 })).toEqual({ start: 2, end: 17, direction: "backward" });
    expect(clipped(w, { anchor: 2, head: 20 })).toBe(true);
    expect(clipped(w, { anchor: 19, head: 20 })).toBe(false);
  });
  it("keeps a far anchor when the text area extends the selection from the shown anchor", () => {
    const prev = { anchor: 2, head: 20 };
    const shown = areaSelection(w, prev);
    expect(selectionFromArea(w, prev, shown, shown)).toBe(prev);
    expect(selectionFromArea(w, prev, shown, { start: 0, end: 9, direction: "forward" })).toEqual({
      anchor: 2,
      head: 27,
    });
    // A new caret or a new selection elsewhere drops the far anchor.
    expect(selectionFromArea(w, prev, shown, { start: 5, end: 5, direction: "forward" })).toEqual({
      anchor: 23,
      head: 23,
    });
    expect(selectionFromArea(w, prev, shown, { start: 4, end: 9, direction: "forward" })).toEqual({
      anchor: 22,
      head: 27,
    });
  });
  it("an edit of a selection reaching outside replaces all of it", () => {
    const area = doc.slice(w.start, w.end);
    // Select from line 1 to inside line 4, then type "X": the text area replaced its part.
    const sel = { anchor: 8, head: 26 };
    const shown = areaSelection(w, sel);
    const edited = area.slice(0, shown.start) + "X" + area.slice(shown.end);
    const r = spliceArea(doc, w, edited, sel);
    expect(r.text).toBe(doc.slice(0, 8) + "X" + doc.slice(26));
    expect(r.start).toBe(8);
    const next = windowAfterEdit(starts, w, r.start, edited);
    expect(next.firstLine).toBe(1);
    expect(r.text.slice(next.start, next.end)).toBe(edited);
    // Select all, then type.
    const all = { anchor: 0, head: doc.length };
    const s2 = areaSelection(w, all);
    expect(spliceArea(doc, w, area.slice(0, s2.start) + "Y" + area.slice(s2.end), all).text).toBe("Y");
  });
  it("an edit inside the window keeps the rest of the document", () => {
    const area = doc.slice(w.start, w.end);
    const r = spliceArea(doc, w, area.replace("line4", "l\n4"), null);
    expect(r.text).toBe(doc.replace("line4", "l\n4"));
    expect(windowAfterEdit(starts, w, r.start, area.replace("line4", "l\n4"))).toEqual({
      firstLine: 3,
      lastLine: 6,
      start: 18,
      end: 33,
    });
  });
});

describe("the dragged part beyond the window", () => {
  const win = { firstLine: 3, lastLine: 5, start: 18, end: 35 };
  it.each([
    { at: 20, tail: null },
    { at: 18, tail: null },
    { at: 35, tail: null },
    { at: 60, tail: { anchor: 35, head: 60 } },
    { at: 2, tail: { anchor: 2, head: 18 } },
  ])("pointer at $at", ({ at, tail }) => {
    expect(dragTail(win, at)).toEqual(tail);
  });
});

describe("the document after inputs in the text area", () => {
  // The view's loop: the window holds whole lines; each input changes the text area's value;
  // now and then the window moves, an edit reaches outside it, or the document is replaced.
  it.each([0, 9])("equals the spliced document and a fresh layout after every input (wrap %i)", (columns) => {
    const rnd = mulberry32(17 + columns);
    const pick = <T>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)];
    let doc = Array.from({ length: 40 }, (_, i) => `line ${i} of the text`).join("\n");
    let layout = layoutAfterChange(undefined, undefined, doc, columns);
    let win = windowOf(layout.starts, 5, 15);
    let composed: ComposedDoc | null = null;
    let told = 0;
    for (let round = 0; round < 2000; round++) {
      const roll = rnd();
      if (roll < 0.05) {
        // Another change of the document (undo, a fix): a new string, same or other content.
        const at = Math.floor(rnd() * doc.length);
        doc = roll < 0.02 ? (doc + " ").slice(0, -1) : doc.slice(0, at) + pick(["", "z", "\nnew line"]) + doc.slice(at);
        layout = layoutAfterChange(undefined, undefined, doc, columns);
      }
      if (roll > 0.9) {
        const count = layout.starts.length - 1;
        const first = Math.floor(rnd() * count);
        win = windowOf(layout.starts, first, first + Math.floor(rnd() * 12));
      }
      const area = doc.slice(win.start, win.end);
      const at = Math.floor(rnd() * (area.length + 1));
      const cut = Math.min(area.length - at, Math.floor(rnd() * 8));
      const next = area.slice(0, at) + pick(["", "x", "\n", "ab\ncd", "\t漢"]) + area.slice(at + cut);
      // Rarely the edit began with a selection reaching outside the window.
      let sel: DocSelection | null = null;
      if (rnd() < 0.03)
        sel = {
          anchor: Math.floor(rnd() * (win.start + 1)),
          head: win.end + Math.floor(rnd() * (doc.length - win.end + 1)),
        };
      const r = documentAfterInput(doc, win, next, sel, composed);
      const plain = spliceArea(doc, win, next, sel);
      expect(r.text).toBe(plain.text);
      expect(r.start).toBe(plain.start);
      if (r.change) {
        told++;
        // The lines it told: every other line keeps its text, on its line after the edit.
        const e = r.change.lines;
        const before = doc.split("\n");
        const now = r.text.split("\n");
        expect(now.length).toBe(before.length + e.newEnd - e.oldEnd);
        before.forEach((t, i) => lineAfter(e, i) === -1 || expect(now[lineAfter(e, i)]).toBe(t));
      }
      const nextLayout = layoutAfterChange(layout, doc, r.text, columns, undefined, r.change);
      const fresh = makeLayout(r.text.split("\n"), columns);
      expect(nextLayout.lines).toEqual(fresh.lines);
      expect(nextLayout.starts).toEqual(fresh.starts);
      expect(nextLayout.rows).toEqual(fresh.rows);
      // What the view does next: the window after the edit, made of whole lines again.
      const after = windowAfterEdit(layout.starts, win, r.start, next);
      win = windowOf(nextLayout.starts, after.firstLine, after.lastLine);
      composed = r.composed;
      doc = r.text;
      layout = nextLayout;
      // The record of how the document was made holds the text the window shows.
      expect(composed.base.slice(0, composed.start) + composed.area + composed.base.slice(composed.baseEnd)).toBe(doc);
    }
    // Most inputs are made without reading the last document.
    expect(told).toBeGreaterThan(1000);
  });
});
