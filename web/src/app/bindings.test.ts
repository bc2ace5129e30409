import { describe, expect, it } from "vitest";
import type { KeyLike } from "../lib/keyEvent";
import { webkitEvent } from "../lib/webkitgtkKeys";
import { editorKeyAction } from "../editor/keymap";
import { KEY_RULES, keyAction, ruleLabel, shortcutOf } from "./bindings";

describe("window key rules, with the events WebKitGTK sends", () => {
  it.each([
    ["alt+z", "view.wrap"],
    ["ctrl+Tab", "tab.next"],
    ["ctrl+shift+Tab", "tab.prev"],
    ["ctrl+g", "edit.gotoLine"],
    ["ctrl+shift+g", "edit.gotoLine"],
    ["alt+shift+f", "format.document"],
    ["ctrl+k", "palette.toggle"],
    ["ctrl+1", "tab.switch 0"],
    ["ctrl+9", "tab.switch 8"],
    ["ctrl+equal", "view.zoomIn"],
    ["ctrl+plus", "view.zoomIn"],
    ["ctrl+minus", "view.zoomOut"],
    ["ctrl+0", "view.zoomReset"],
    ["ctrl+f", "edit.find"],
    ["ctrl+alt+f", "edit.replace"],
    ["F3", "find.next"],
    ["shift+F3", "find.prev"],
    ["ctrl+z", "edit.undo"],
    ["ctrl+shift+z", "edit.redo"],
    ["ctrl+y", "edit.redo"],
    ["ctrl+e", "assist.explain"],
    ["ctrl+shift+e", "assist.fix"],
    ["ctrl+i", "assist.edit"],
    ["ctrl+o", "file.open"],
    ["ctrl+shift+o", "file.openFolder"],
    ["ctrl+s", "file.save"],
    ["ctrl+shift+s", "file.saveAs"],
    ["ctrl+n", "file.new"],
    ["ctrl+w", "file.close"],
    ["ctrl+q", "file.quit"],
    // Keys that pass through: the editor's own, typing, and chords that mean nothing here.
    ["ctrl+shift+k", null],
    ["ctrl+shift+l", null],
    ["ctrl+d", null],
    ["ctrl+slash", null],
    ["Tab", null],
    ["shift+Tab", null],
    ["alt+Tab", null],
    ["alt+Up", null],
    ["a", null],
    ["shift+a", null],
    ["alt+a", null],
    ["shift+1", null],
    ["ctrl+shift+1", null],
    ["ctrl+alt+1", null],
    ["ctrl+a", null],
    ["Escape", null],
  ])("%s → %s", (press, expected) => {
    const m = keyAction(webkitEvent(press));
    expect(m === null ? null : m.index === undefined ? m.run : `${m.run} ${m.index}`).toBe(expected);
  });

  it("Meta counts as Mod, except where Ctrl alone is named", () => {
    const meta = (e: KeyLike): KeyLike => ({ ...e, ctrlKey: false, metaKey: true });
    expect(keyAction(meta(webkitEvent("ctrl+s")))?.run).toBe("file.save");
    expect(keyAction(meta(webkitEvent("ctrl+g")))).toBeNull();
    expect(keyAction(meta(webkitEvent("ctrl+Tab")))).toBeNull();
  });
});

describe("shortcut labels come from the key rules", () => {
  it.each([
    ["file.new", "Ctrl+N"],
    ["file.openFolder", "Ctrl+Shift+O"],
    ["file.saveAs", "Ctrl+Shift+S"],
    ["edit.redo", "Ctrl+Shift+Z"],
    ["edit.replace", "Ctrl+Alt+F"],
    ["edit.gotoLine", "Ctrl+G"],
    ["edit.selectAll", "Ctrl+Shift+L"],
    ["view.wrap", "Alt+Z"],
    ["view.zoomIn", "Ctrl++"],
    ["view.zoomOut", "Ctrl+\u2212"],
    ["view.zoomReset", "Ctrl+0"],
    ["format.document", "Alt+Shift+F"],
    ["assist.fix", "Ctrl+Shift+E"],
    ["palette.toggle", "Ctrl+K"],
    ["find.next", "F3"],
    ["find.prev", "Shift+F3"],
    ["view.files", undefined],
  ])("%s reads %s", (id, label) => {
    expect(shortcutOf(id)).toBe(label);
  });

  // A label names modifiers and a key; the event those make must run the labelled action.
  it.each(KEY_RULES.filter((r) => !r.editor).map((r) => [ruleLabel(r), r.run]))("%s runs %s", (label, run) => {
    const parts = label.split("+").filter(Boolean);
    const key = label.endsWith("++") ? "+" : parts[parts.length - 1];
    const has = (m: string) => parts.slice(0, label.endsWith("++") ? undefined : -1).includes(m);
    const e: KeyLike = {
      key: key === "\u2212" ? "-" : key.length === 1 ? key.toLowerCase() : key,
      code: /^[A-Z]$/.test(key) ? `Key${key}` : "",
      ctrlKey: has("Ctrl"),
      metaKey: false,
      altKey: has("Alt"),
      shiftKey: has("Shift"),
    };
    expect(keyAction(e)?.run).toBe(run);
  });

  it("the editor's own binding behind a label is taken by the editor", () => {
    for (const r of KEY_RULES.filter((x) => x.editor)) {
      const e = webkitEvent(ruleLabel(r).toLowerCase());
      expect(keyAction(e)).toBeNull();
      expect(editorKeyAction(e, { text: "ab ab", start: 0, end: 0, cursors: [], tabKey: "a.ts" }).kind).toBe("cursors");
    }
  });
});
