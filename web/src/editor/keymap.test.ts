import { describe, expect, it } from "vitest";
import { type KeyInput, NO_COMMENT_MESSAGE, editorKeyAction } from "./keymap";
import type { Selection } from "./selection";
import { webkitEvent } from "../lib/webkitgtkKeys";
import { mulberry32 } from "./testRandom";

function key(chord: string): KeyInput {
  const parts = chord.split("+");
  const k = parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  const code = /^[A-Z]$/.test(k) ? `Key${k}` : k === "/" ? "Slash" : k;
  const shift = mods.has("Shift");
  const keyValue = /^[A-Z]$/.test(k) ? (shift ? k : k.toLowerCase()) : k === "Space" ? " " : k;
  return {
    key: keyValue,
    code,
    ctrlKey: mods.has("Ctrl"),
    metaKey: mods.has("Meta"),
    shiftKey: shift,
    altKey: mods.has("Alt"),
  };
}

/** Runs a chord against (text, selection, cursors) and returns the resulting state. */
function run(
  text: string,
  start: number,
  end: number,
  cursors: Selection[],
  chord: string | KeyInput,
  tabKey = "a.ts",
) {
  const ev = typeof chord === "string" ? key(chord) : chord;
  const a = editorKeyAction(ev, { text, start, end, cursors, tabKey });
  switch (a.kind) {
    case "pass":
      return { kind: a.kind, text, sel: [start, end], cursors };
    case "block":
      return { kind: a.kind, text, sel: [start, end], cursors };
    case "clear":
    case "clearPass":
      return { kind: a.kind, text, sel: [start, end], cursors: [] };
    case "cursors":
      return { kind: a.kind, text, sel: [a.anchor, a.head], cursors: a.cursors };
    case "areaEdit":
      throw new Error("no window was given");
    case "edit": {
      const last = a.edit.cursors[a.edit.cursors.length - 1];
      return { kind: a.kind, text: a.edit.text, sel: [last.head, last.head], cursors: a.edit.cursors };
    }
    case "commit":
      return { kind: a.kind, text: a.text, sel: [a.start, a.end], cursors, force: a.force, caret: a.caret };
    case "toast":
      return { kind: a.kind, text, sel: [start, end], cursors, message: a.message };
  }
}

const c = (...ps: number[]): Selection[] => ps.map((p) => ({ anchor: p, head: p }));

describe("single-selection mode", () => {
  it.each([
    {
      chord: "Ctrl+D",
      text: "foo foo",
      s: 1,
      e: 1,
      out: { kind: "cursors", text: "foo foo", sel: [0, 3], cursors: [{ anchor: 0, head: 3 }] },
    },
    {
      chord: "Meta+D",
      text: "foo foo",
      s: 0,
      e: 3,
      out: {
        kind: "cursors",
        text: "foo foo",
        sel: [4, 7],
        cursors: [
          { anchor: 0, head: 3 },
          { anchor: 4, head: 7 },
        ],
      },
    },
    { chord: "Ctrl+D", text: "a + b", s: 2, e: 2, out: { kind: "cursors", text: "a + b", sel: [2, 2], cursors: c(2) } },
    {
      chord: "Ctrl+Shift+L",
      text: "ab ab",
      s: 0,
      e: 0,
      out: {
        kind: "cursors",
        text: "ab ab",
        sel: [3, 5],
        cursors: [
          { anchor: 0, head: 2 },
          { anchor: 3, head: 5 },
        ],
      },
    },
    {
      chord: "Ctrl+/",
      text: "  a\nb",
      s: 0,
      e: 5,
      out: { kind: "commit", text: "  // a\n// b", sel: [3, 11], cursors: [], force: true, caret: 11 },
    },
    {
      chord: "Ctrl+Shift+K",
      text: "a\nb\n",
      s: 2,
      e: 2,
      out: { kind: "commit", text: "a", sel: [0, 0], cursors: [], force: true, caret: 0 },
    },
    {
      chord: "Alt+ArrowDown",
      text: "ab\ncd",
      s: 1,
      e: 1,
      out: { kind: "commit", text: "cd\nab", sel: [4, 4], cursors: [], force: true, caret: 4 },
    },
    {
      chord: "Alt+ArrowUp",
      text: "ab\ncd",
      s: 1,
      e: 1,
      out: { kind: "block", text: "ab\ncd", sel: [1, 1], cursors: [] },
    },
    {
      chord: "Alt+Shift+ArrowUp",
      text: "ab\ncd",
      s: 4,
      e: 4,
      out: { kind: "commit", text: "ab\ncd\ncd", sel: [7, 7], cursors: [], force: true, caret: 7 },
    },
    {
      chord: "Tab",
      text: "abc",
      s: 1,
      e: 2,
      out: { kind: "commit", text: "a  c", sel: [3, 3], cursors: [], force: false, caret: 3 },
    },
    {
      chord: "Tab",
      text: "a\nb",
      s: 0,
      e: 3,
      out: { kind: "commit", text: "  a\n  b", sel: [2, 7], cursors: [], force: true, caret: 2 },
    },
    {
      chord: "Shift+Tab",
      text: "  a",
      s: 3,
      e: 3,
      out: { kind: "commit", text: "a", sel: [1, 1], cursors: [], force: true, caret: 1 },
    },
    { chord: "Shift+Tab", text: "a", s: 0, e: 0, out: { kind: "block", text: "a", sel: [0, 0], cursors: [] } },
    { chord: "Ctrl+Z", text: "a", s: 0, e: 0, out: { kind: "block", text: "a", sel: [0, 0], cursors: [] } },
    { chord: "Ctrl+Shift+Z", text: "a", s: 0, e: 0, out: { kind: "block", text: "a", sel: [0, 0], cursors: [] } },
    { chord: "Ctrl+Y", text: "a", s: 0, e: 0, out: { kind: "block", text: "a", sel: [0, 0], cursors: [] } },
    { chord: "Backspace", text: "ab", s: 1, e: 1, out: { kind: "pass", text: "ab", sel: [1, 1], cursors: [] } },
    { chord: "Enter", text: "ab", s: 1, e: 1, out: { kind: "pass", text: "ab", sel: [1, 1], cursors: [] } },
    { chord: "X", text: "ab", s: 1, e: 1, out: { kind: "pass", text: "ab", sel: [1, 1], cursors: [] } },
    { chord: "Escape", text: "ab", s: 1, e: 1, out: { kind: "pass", text: "ab", sel: [1, 1], cursors: [] } },
    { chord: "Ctrl+Tab", text: "ab", s: 1, e: 1, out: { kind: "pass", text: "ab", sel: [1, 1], cursors: [] } },
  ])("$chord on $text at $s..$e", ({ chord, text, s, e, out }) => {
    expect(run(text, s, e, [], chord)).toEqual(out);
  });

  it("line comment in a tab without a token shows a message", () => {
    expect(run("a", 0, 0, [], "Ctrl+/", "site.css")).toMatchObject({
      kind: "toast",
      message: NO_COMMENT_MESSAGE,
      text: "a",
    });
    expect(run(" \n ", 0, 3, [], "Ctrl+/", "x.py")).toMatchObject({ kind: "block", text: " \n " });
  });
});

describe("multi-cursor mode", () => {
  it.each([
    { chord: "X", text: "ab", cur: c(0, 2), out: { kind: "edit", text: "xabx", sel: [4, 4], cursors: c(1, 4) } },
    { chord: "Shift+X", text: "ab", cur: c(1), out: { kind: "edit", text: "aXb", sel: [2, 2], cursors: c(2) } },
    { chord: "Space", text: "ab", cur: c(1), out: { kind: "edit", text: "a b", sel: [2, 2], cursors: c(2) } },
    { chord: "Alt+X", text: "ab", cur: c(1), out: { kind: "pass", text: "ab", sel: [0, 0], cursors: c(1) } },
    { chord: "Ctrl+X", text: "ab", cur: c(1), out: { kind: "pass", text: "ab", sel: [0, 0], cursors: c(1) } },
    { chord: "Backspace", text: "abc", cur: c(1, 2), out: { kind: "edit", text: "c", sel: [0, 0], cursors: c(0) } },
    { chord: "Ctrl+Backspace", text: "abc", cur: c(3), out: { kind: "edit", text: "ab", sel: [2, 2], cursors: c(2) } },
    { chord: "Delete", text: "abc", cur: c(0, 2), out: { kind: "edit", text: "b", sel: [1, 1], cursors: c(0, 1) } },
    { chord: "Enter", text: "ab", cur: c(1, 2), out: { kind: "edit", text: "a\nb\n", sel: [4, 4], cursors: c(2, 4) } },
    { chord: "Tab", text: "ab", cur: c(0, 1), out: { kind: "edit", text: "  a  b", sel: [5, 5], cursors: c(2, 5) } },
    { chord: "Shift+Tab", text: "  ab", cur: c(2), out: { kind: "block", text: "  ab", sel: [0, 0], cursors: c(2) } },
    {
      chord: "ArrowLeft",
      text: "abc",
      cur: c(1, 3),
      out: { kind: "cursors", text: "abc", sel: [2, 2], cursors: c(0, 2) },
    },
    {
      chord: "Shift+ArrowRight",
      text: "abc",
      cur: c(0, 1),
      out: {
        kind: "cursors",
        text: "abc",
        sel: [2, 2],
        cursors: [
          { anchor: 0, head: 1 },
          { anchor: 1, head: 2 },
        ],
      },
    },
    { chord: "Escape", text: "ab", cur: c(1), out: { kind: "clear", text: "ab", sel: [0, 0], cursors: [] } },
    { chord: "ArrowUp", text: "a\nb", cur: c(3), out: { kind: "clearPass", text: "a\nb", sel: [0, 0], cursors: [] } },
    { chord: "Home", text: "ab", cur: c(1), out: { kind: "clearPass", text: "ab", sel: [0, 0], cursors: [] } },
    { chord: "PageDown", text: "ab", cur: c(1), out: { kind: "clearPass", text: "ab", sel: [0, 0], cursors: [] } },
    {
      chord: "Alt+ArrowDown",
      text: "a\nb",
      cur: c(1),
      out: { kind: "clearPass", text: "a\nb", sel: [0, 0], cursors: [] },
    },
    { chord: "Ctrl+Shift+K", text: "a\nb", cur: c(1), out: { kind: "pass", text: "a\nb", sel: [0, 0], cursors: c(1) } },
    { chord: "Ctrl+/", text: "a", cur: c(1), out: { kind: "pass", text: "a", sel: [0, 0], cursors: c(1) } },
    {
      chord: "Ctrl+D",
      text: "ab ab",
      cur: [{ anchor: 0, head: 2 }],
      out: {
        kind: "cursors",
        text: "ab ab",
        sel: [3, 5],
        cursors: [
          { anchor: 0, head: 2 },
          { anchor: 3, head: 5 },
        ],
      },
    },
    { chord: "Ctrl+Z", text: "ab", cur: c(1), out: { kind: "block", text: "ab", sel: [0, 0], cursors: c(1) } },
  ])("$chord on $text with carets $cur", ({ chord, text, cur, out }) => {
    expect(run(text, 0, 0, cur, chord)).toEqual(out);
  });

  it("input-method composition is never taken", () => {
    const a = editorKeyAction(
      { ...key("X"), isComposing: true },
      { text: "", start: 0, end: 0, cursors: c(0), tabKey: "" },
    );
    expect(a.kind).toBe("pass");
  });
});

// The same bindings with the key events the real window (WebKitGTK) sends; its Shift+Tab has the
// key "Unidentified".
describe("with the events WebKitGTK sends", () => {
  it.each([
    { press: "Tab", text: "abc", s: 1, e: 2, cur: [], out: { kind: "commit", text: "a  c" } },
    { press: "shift+Tab", text: "  a\n  b", s: 0, e: 7, cur: [], out: { kind: "commit", text: "a\nb" } },
    { press: "shift+Tab", text: "  a", s: 3, e: 3, cur: [], out: { kind: "commit", text: "a", sel: [1, 1] } },
    { press: "alt+Tab", text: "ab", s: 0, e: 0, cur: [], out: { kind: "commit", text: "  ab" } },
    { press: "ctrl+Tab", text: "ab", s: 0, e: 0, cur: [], out: { kind: "pass", text: "ab" } },
    { press: "ctrl+shift+Tab", text: "  ab", s: 0, e: 0, cur: [], out: { kind: "pass", text: "  ab" } },
    { press: "ctrl+d", text: "foo foo", s: 1, e: 1, cur: [], out: { kind: "cursors", sel: [0, 3] } },
    { press: "ctrl+shift+l", text: "ab ab", s: 0, e: 0, cur: [], out: { kind: "cursors", sel: [3, 5] } },
    { press: "ctrl+slash", text: "a", s: 0, e: 0, cur: [], out: { kind: "commit", text: "// a" } },
    { press: "ctrl+shift+k", text: "a\nb", s: 0, e: 0, cur: [], out: { kind: "commit", text: "b" } },
    { press: "alt+Down", text: "ab\ncd", s: 1, e: 1, cur: [], out: { kind: "commit", text: "cd\nab" } },
    { press: "alt+Up", text: "ab\ncd", s: 4, e: 4, cur: [], out: { kind: "commit", text: "cd\nab" } },
    { press: "alt+shift+Down", text: "ab", s: 1, e: 1, cur: [], out: { kind: "commit", text: "ab\nab" } },
    { press: "ctrl+z", text: "a", s: 0, e: 0, cur: [], out: { kind: "block" } },
    { press: "ctrl+s", text: "a", s: 0, e: 0, cur: [], out: { kind: "pass" } },
    { press: "shift+Tab", text: "  ab", s: 0, e: 0, cur: c(2), out: { kind: "block", text: "  ab" } },
    { press: "Tab", text: "ab", s: 0, e: 0, cur: c(1), out: { kind: "edit", text: "a  b" } },
    { press: "Escape", text: "ab", s: 0, e: 0, cur: c(1), out: { kind: "clear" } },
    { press: "BackSpace", text: "abc", s: 0, e: 0, cur: c(1, 3), out: { kind: "edit", text: "b" } },
    { press: "Delete", text: "abc", s: 0, e: 0, cur: c(0), out: { kind: "edit", text: "bc" } },
    { press: "Return", text: "ab", s: 0, e: 0, cur: c(1), out: { kind: "edit", text: "a\nb" } },
    { press: "Left", text: "ab", s: 0, e: 0, cur: c(1, 2), out: { kind: "cursors", cursors: c(0, 1) } },
    {
      press: "shift+Right",
      text: "ab",
      s: 0,
      e: 0,
      cur: c(0),
      out: { kind: "cursors", cursors: [{ anchor: 0, head: 1 }] },
    },
    { press: "Up", text: "a\nb", s: 0, e: 0, cur: c(3), out: { kind: "clearPass" } },
    { press: "Home", text: "ab", s: 0, e: 0, cur: c(1), out: { kind: "clearPass" } },
    { press: "a", text: "xy", s: 0, e: 0, cur: c(0, 1), out: { kind: "edit", text: "axay" } },
    { press: "shift+a", text: "xy", s: 0, e: 0, cur: c(2), out: { kind: "edit", text: "xyA" } },
    { press: "shift+1", text: "", s: 0, e: 0, cur: c(0), out: { kind: "edit", text: "!" } },
    { press: "alt+a", text: "xy", s: 0, e: 0, cur: c(0), out: { kind: "pass", text: "xy" } },
    { press: "ctrl+a", text: "xy", s: 0, e: 0, cur: c(0), out: { kind: "pass", text: "xy" } },
  ])("$press on $text with carets $cur", ({ press, text, s, e, cur, out }) => {
    expect(run(text, s, e, cur, webkitEvent(press))).toMatchObject(out);
  });
});

describe("multi-cursor edits made from the text area's window", () => {
  // A document of short lines with wide characters (surrogate pairs), a window of whole lines and
  // a few entries, carets and ranges, some overlapping: the edit made from the window, set back
  // into the document, equals the edit made from the whole document; entries at or past the
  // window's ends make the edit from the whole document.
  const pieces = ["a", "b", " ", "\u{1F600}", "é", "\n"];
  const chords = ["x", "Enter", "Tab", "Backspace", "Delete"].map((k) => ({ ...key(k), key: k === "x" ? "x" : k }));
  it("equals the whole-document edit for random windows and entries", () => {
    const rnd = mulberry32(7);
    const pick = (n: number) => Math.floor(rnd() * n);
    let fromWindow = 0;
    let fromDocument = 0;
    for (let round = 0; round < 3000; round++) {
      let text = "";
      for (let i = 0, n = 5 + pick(60); i < n; i++) text += pieces[pick(pieces.length)];
      const starts = [0];
      for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
      const first = pick(starts.length);
      const last = first + pick(starts.length - first);
      const start = starts[first];
      const end = last + 1 < starts.length ? starts[last + 1] - 1 : text.length;
      const area = { text: text.slice(start, end), start };
      const cursors: Selection[] = [];
      for (let i = 0, n = 1 + pick(4); i < n; i++) {
        const anchor = Math.max(0, Math.min(text.length, start - 2 + pick(end - start + 5)));
        cursors.push({ anchor, head: rnd() < 0.6 ? anchor : Math.max(0, Math.min(text.length, anchor - 3 + pick(7))) });
      }
      for (const ev of chords) {
        const whole = editorKeyAction(ev, { text, start: 0, end: 0, cursors, tabKey: "a.py" });
        const local = editorKeyAction(ev, { text, start: 0, end: 0, cursors, tabKey: "a.py", area });
        if (whole.kind !== "edit") throw new Error(`expected an edit for ${ev.key}`);
        const inside = cursors.every((s) => Math.min(s.anchor, s.head) > start && Math.max(s.anchor, s.head) < end);
        if (local.kind === "areaEdit") {
          fromWindow++;
          expect(inside).toBe(true);
          expect({ text: text.slice(0, start) + local.area + text.slice(end), cursors: local.cursors }).toEqual(
            whole.edit,
          );
        } else {
          fromDocument++;
          expect(inside).toBe(false);
          expect(local).toEqual(whole);
        }
      }
    }
    expect(fromWindow).toBeGreaterThan(1000);
    expect(fromDocument).toBeGreaterThan(1000);
  });
});
