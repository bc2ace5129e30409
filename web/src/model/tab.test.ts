import { describe, expect, it } from "vitest";
import { EditorSession, type EditorHost, type HostTab, type EditKind } from "../editor/session";
import { SMALL_TEXT, isModified } from "./tab";

describe("isModified", () => {
  it("compares the lengths first, then the contents", () => {
    expect(isModified("abc", "abcd", "typing")).toBe(true);
    expect(isModified("abc", "abd", "typing")).toBe(true);
    expect(isModified("abc", "abc", "typing")).toBe(false);
    expect(isModified("abc", "abc", "history")).toBe(false);
    expect(isModified("", "", "command")).toBe(false);
  });

  it("compares a large text's contents only after undo, redo or a command", () => {
    const big = "x".repeat(SMALL_TEXT + 1);
    const same = "x".repeat(SMALL_TEXT) + "x";
    expect(isModified(big, same, "typing")).toBe(true);
    expect(isModified(big, same, "history")).toBe(false);
    expect(isModified(big, same, "command")).toBe(false);
    expect(isModified(big, big + "y", "typing")).toBe(true);
  });
});

/** A session over tabs with a baseline each, marking them as the application frame does. */
function fixture(readOnly: string | null = null) {
  const tabs = [{ id: 1, text: "saved", baseline: "saved", dirty: false, path: "/w/a.txt", name: "a.txt" }];
  const toasts: string[] = [];
  const changes: EditKind[] = [];
  const host: EditorHost = {
    activeTab: () => tabs[0] as HostTab,
    setTabText: (id, text, change) => {
      const t = tabs.find((x) => x.id === id)!;
      changes.push(change);
      t.text = text;
      t.dirty = isModified(t.baseline, text, change);
    },
    readOnly: () => readOnly,
    cursors: () => [],
    setCursors: () => {},
    selectRange: () => {},
    showToast: (m) => toasts.push(m),
  };
  let now = 1000;
  const session = new EditorSession(host, () => (now += 1000));
  return { session, tab: tabs[0], toasts, changes };
}

describe("the modified mark follows the text", () => {
  it("undo back to the saved text clears it; redo sets it again", () => {
    const f = fixture();
    f.session.input("saved!", 6);
    expect(f.tab.dirty).toBe(true);
    f.session.undo();
    expect([f.tab.text, f.tab.dirty]).toEqual(["saved", false]);
    f.session.redo();
    expect([f.tab.text, f.tab.dirty]).toEqual(["saved!", true]);
    expect(f.changes).toEqual(["typing", "history", "history"]);
  });

  it("typing back to the saved text clears it", () => {
    const f = fixture();
    f.session.input("saved!", 6);
    f.session.input("saved", 5);
    expect(f.tab.dirty).toBe(false);
  });

  it("a command that brings the saved text back clears it", () => {
    const f = fixture();
    f.session.input("saved  ", 7);
    f.session.commitText("saved", true);
    expect(f.tab.dirty).toBe(false);
    expect(f.changes).toEqual(["typing", "command"]);
  });
});

describe("a read-only tab", () => {
  const why = "Binary — read-only: a.png cannot be changed";

  it("keeps its text through input, commands, typed keys and drags, and says why", () => {
    const f = fixture(why);
    f.session.input("savedx", 6);
    f.session.commitText("formatted", true);
    f.session.commitTextTo(1, "saved", "fixed", true);
    f.session.textDrag(0, 2, 4, false);
    let prevented = false;
    const key = (k: string, code: string, ctrlKey = false) =>
      f.session.keyDown(
        {
          key: k,
          code,
          ctrlKey,
          metaKey: false,
          shiftKey: false,
          altKey: false,
          preventDefault: () => (prevented = true),
        },
        0,
        0,
      );
    key("x", "KeyX");
    expect(prevented).toBe(true);
    key("Enter", "Enter");
    key("v", "KeyV", true);
    key("k", "KeyK", true); // not an edit: passes without a word
    expect(f.tab.text).toBe("saved");
    expect(f.changes).toEqual([]);
    expect(f.toasts).toEqual(Array(7).fill(why));
    f.session.undo();
    expect(f.tab.text).toBe("saved");
  });

  it("arrow keys and copying pass", () => {
    const f = fixture(why);
    const handled = ["ArrowDown", "Home", "PageDown"].map((k) =>
      f.session.keyDown(
        { key: k, code: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, preventDefault: () => {} },
        0,
        0,
      ),
    );
    f.session.keyDown(
      {
        key: "c",
        code: "KeyC",
        ctrlKey: true,
        metaKey: false,
        shiftKey: false,
        altKey: false,
        preventDefault: () => {},
      },
      0,
      3,
    );
    expect(handled).toEqual([false, false, false]);
    expect(f.toasts).toEqual([]);
  });
});
