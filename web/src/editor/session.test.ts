import { describe, expect, it } from "vitest";
import { EditorSession, type EditorHost, type HostTab } from "./session";
import type { Selection } from "./selection";
import type { AreaEdit } from "./textWindow";

/** A host over plain fields, with a hand-driven clock. */
function fixture(texts: Record<number, string> = { 1: "", 2: "" }) {
  const tabs: HostTab[] = Object.entries(texts).map(([id, text]) => ({
    id: Number(id),
    text,
    path: null,
    name: `t${id}.ts`,
  }));
  const state = {
    active: tabs[0].id,
    cursors: [] as Selection[],
    selected: [] as [number, number][],
    toasts: [] as string[],
    now: 1000,
  };
  const host: EditorHost = {
    activeTab: () => tabs.find((t) => t.id === state.active)!,
    setTabText: (id, text) => (tabs.find((t) => t.id === id)!.text = text),
    cursors: () => state.cursors,
    setCursors: (list) => (state.cursors = list),
    selectRange: (s, e) => state.selected.push([s, e]),
    showToast: (m) => state.toasts.push(m),
  };
  const session = new EditorSession(host, () => state.now);
  const text = (id = state.active) => tabs.find((t) => t.id === id)!.text;
  const key = (
    k: string,
    mods: Partial<{ ctrl: boolean; shift: boolean; alt: boolean }> = {},
    start = 0,
    end = start,
    area: AreaEdit | null = null,
  ) => {
    const code = k.length === 1 && /[a-z]/i.test(k) ? `Key${k.toUpperCase()}` : k === "/" ? "Slash" : k;
    let prevented = false;
    session.keyDown(
      {
        key: k,
        code,
        ctrlKey: !!mods.ctrl,
        metaKey: false,
        shiftKey: !!mods.shift,
        altKey: !!mods.alt,
        preventDefault: () => (prevented = true),
      },
      start,
      end,
      () => area,
    );
    return prevented;
  };
  return { session, state, text, key };
}

describe("EditorSession", () => {
  it("input, then undo and redo restore texts and carets", () => {
    const f = fixture();
    f.session.input("ab", 2);
    f.state.now += 500;
    f.session.input("abc", 3);
    f.session.undo();
    expect([f.text(), f.session.lastCaret(), f.state.selected.at(-1)]).toEqual(["ab", 2, [2, 2]]);
    f.session.undo();
    expect(f.text()).toBe("");
    f.session.redo();
    f.session.redo();
    expect([f.text(), f.session.lastCaret()]).toEqual(["abc", 3]);
  });

  it("a whole-text commit and undo end multi-cursor mode", () => {
    const f = fixture({ 1: "ab ab" });
    expect(f.key("l", { ctrl: true, shift: true }, 0)).toBe(true);
    expect(f.state.cursors).toHaveLength(2);
    f.session.commitText("formatted", true);
    expect(f.state.cursors).toEqual([]);
    f.key("l", { ctrl: true, shift: true }, 0);
    f.session.undo();
    expect([f.text(), f.state.cursors]).toEqual(["ab ab", []]);
  });

  it("multi-cursor typing coalesces; a forced line operation starts its own step", () => {
    const f = fixture({ 1: "x x" });
    f.key("l", { ctrl: true, shift: true }, 0);
    f.key("a");
    f.key("b");
    expect([f.text(), f.state.cursors]).toEqual([
      "ab ab",
      [
        { anchor: 2, head: 2 },
        { anchor: 5, head: 5 },
      ],
    ]);
    f.key("Escape");
    expect(f.key("ArrowDown", { alt: true, shift: true }, 1)).toBe(true);
    expect(f.text()).toBe("ab ab\nab ab");
    f.session.undo();
    expect(f.text()).toBe("ab ab");
    f.session.undo();
    expect(f.text()).toBe("x x");
  });

  it("keeps the caret after the last edit per tab", () => {
    const f = fixture({ 1: "", 2: "" });
    f.session.input("first tab", 9);
    f.state.active = 2;
    f.session.input("xy", 2);
    f.state.active = 1;
    f.state.now += 1000;
    f.session.input("first tab!", 10);
    f.session.undo();
    expect([f.text(1), f.session.lastCaret(1), f.state.selected.at(-1)]).toEqual(["first tab", 9, [9, 9]]);
    f.session.dropTab(2);
    f.state.active = 2;
    f.session.undo();
    expect(f.text(2)).toBe("xy");
  });

  it("a line comment without a token shows a message and changes nothing", () => {
    const f = fixture({ 1: "abc" });
    (f.session as unknown as { host: EditorHost }).host.activeTab().name = "notes.txt";
    expect(f.key("/", { ctrl: true })).toBe(true);
    expect([f.text(), f.state.toasts]).toEqual(["abc", ["No line comment for this language"]]);
  });

  it("Alt-click collects carets and a drag moves text as one forced step", () => {
    const f = fixture({ 1: "abc def" });
    f.session.altClick(4, 0);
    f.session.altClick(4, 0);
    expect(f.state.cursors).toEqual([
      { anchor: 0, head: 0 },
      { anchor: 4, head: 4 },
    ]);
    f.session.collapse();
    f.session.textDrag(0, 3, 7, false);
    expect([f.text(), f.state.selected.at(-1), f.session.lastCaret()]).toEqual([" defabc", [4, 7], 7]);
    f.session.undo();
    expect(f.text()).toBe("abc def");
  });

  it("an undo caret past the end of a shorter text is clamped", () => {
    const f = fixture({ 1: "long text here" });
    f.session.input("long text here!", 15);
    f.state.now += 1000;
    f.session.commitText("s", true);
    f.session.input("", 0);
    // The snapshot of "s" carries the caret 15 of the edit before it.
    f.session.undo();
    expect([f.text(), f.state.selected.at(-1)]).toEqual(["s", [1, 1]]);
  });

  it("a multi-cursor edit inside the text area's window is made from it; a window of another text is not used", () => {
    const doc = "one\nab ab\nthree";
    const made: string[] = [];
    const area = (of: string): AreaEdit => ({
      doc: of,
      text: "ab ab\nthree",
      start: 4,
      replace: (next) => {
        made.push(next);
        return { text: `one\n${next}`, change: null };
      },
    });
    const f = fixture({ 1: doc });
    f.state.cursors = [
      { anchor: 6, head: 6 },
      { anchor: 9, head: 9 },
    ];
    f.key("x", {}, 9, 9, area(doc));
    expect([made, f.text(), f.state.cursors]).toEqual([
      ["abx abx\nthree"],
      "one\nabx abx\nthree",
      [
        { anchor: 7, head: 7 },
        { anchor: 11, head: 11 },
      ],
    ]);
    f.key("y", {}, 11, 11, area("stale"));
    expect([made.length, f.text()]).toEqual([1, "one\nabxy abxy\nthree"]);
  });
});
