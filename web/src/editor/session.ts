// The editing state kept beside the tabs: the undo history, the caret after the last edit (one per
// tab, so that undo in one tab never restores a caret from another), and the operations that
// change the active tab's text or the cursor list. The application frame owns the tabs, the
// cursor list and the selection requests and reaches them through an EditorHost.
import { useMemo, useRef, useState } from "react";
import { type KeyInput, editorKeyAction } from "./keymap";
import { type CursorEdit, type Selection, addCaret, caretAt } from "./selection";
import { dragSelection } from "./lineOps";
import { type Changed, UndoHistory, widenChanged } from "./undo";
import type { AreaEdit, InputChange } from "./textWindow";
import type { EditorViewProps, SelectionInfo } from "./viewTypes";

export interface HostTab {
  id: number;
  text: string;
  path: string | null;
  name: string;
}

/** How a text changed: typing (keys, input, cursor edits), a command rewriting it, or undo/redo. */
export type EditKind = "typing" | "command" | "history";

export interface EditorHost {
  activeTab(): HostTab;
  /**
   * Sets a tab's text, marks it modified (or not, when the change brought back the saved text)
   * and schedules its analysis. `told`: the change an input in the editor made, when it made this
   * text.
   */
  setTabText(id: number, text: string, change: EditKind, told?: InputChange | null): void;
  /**
   * Why a tab's text must not change (the message shown when an edit is tried), or null. A
   * refused edit leaves the text, the history and the caret as they were.
   */
  readOnly?(id: number): string | null;
  cursors(): readonly Selection[];
  setCursors(list: Selection[]): void;
  /** Asks the view to focus the text area, select start..end and show its end. */
  selectRange(start: number, end: number): void;
  showToast(message: string): void;
  /** Told the active tab's caret after each edit (for state the frame mirrors). */
  caretChanged?(caret: number): void;
}

export class EditorSession {
  readonly history: UndoHistory;
  readonly #carets = new Map<number, number>();
  /** Per tab, where its text may differ from the text on top of its undo stack (none: unknown). */
  readonly #changed = new Map<number, Changed>();
  // The text as of the last commit per tab: keys can arrive before the frame re-renders.
  #pending: { id: number; text: string } | null = null;

  constructor(
    private readonly host: EditorHost,
    now: () => number = () => Date.now(),
  ) {
    this.history = new UndoHistory(now);
  }

  #current(): { id: number; text: string; key: string } {
    const tab = this.host.activeTab();
    const text = this.#pending && this.#pending.id === tab.id ? this.#pending.text : tab.text;
    return { id: tab.id, text, key: tab.path ?? tab.name };
  }

  /** The caret after the last edit in a tab (0 before any). */
  lastCaret(id: number = this.host.activeTab().id): number {
    return this.#carets.get(id) ?? 0;
  }

  #setCaret(id: number, p: number): void {
    this.#carets.set(id, p);
    this.host.caretChanged?.(p);
  }

  /** True (after telling the user) when the tab's text must not change. */
  #refused(id: number): boolean {
    const why = this.host.readOnly?.(id) ?? null;
    if (why === null) return false;
    this.host.showToast(why);
    return true;
  }

  #write(
    text: string,
    force: boolean,
    told?: InputChange | null,
    change: EditKind = force ? "command" : "typing",
  ): number {
    const cur = this.#current();
    const onTop = this.history.record(
      cur.id,
      { text: cur.text, caret: this.lastCaret(cur.id) },
      force,
      this.#changed.get(cur.id),
    );
    // An input tells its change: the next step's entry is then made without comparing the texts.
    const since = onTop ? { lo: 1, hi: 0 } : (this.#changed.get(cur.id) ?? null);
    if (told && since && told.before === cur.text && told.after === text)
      this.#changed.set(cur.id, widenChanged(since, told));
    else this.#changed.delete(cur.id);
    this.#pending = { id: cur.id, text };
    this.host.setTabText(cur.id, text, change, told);
    return cur.id;
  }

  /**
   * Every change of the active tab's text that does not come from the multi-cursor path (input,
   * paste, cut, replace, format, fixes, conversions, assistant edits). Multi-cursor mode ends, so
   * that no later keystroke lands at offsets of the old text. False (the text stays) for a tab
   * whose text must not change.
   */
  commitText(text: string, force: boolean, told?: InputChange | null): boolean {
    if (this.#refused(this.host.activeTab().id)) return false;
    this.#write(text, force, told);
    if (this.host.cursors().length) this.host.setCursors([]);
    return true;
  }

  /**
   * A whole-text result computed for a tab that may no longer be the active one: recorded in that
   * tab's history as a step of its own after `before` (the tab's text the result was computed
   * from, which the caller has checked is still its text). False for a tab whose text must not
   * change.
   */
  commitTextTo(id: number, before: string, text: string, force: boolean): boolean {
    if (id === this.host.activeTab().id) return this.commitText(text, force);
    if (this.#refused(id)) return false;
    this.history.record(id, { text: before, caret: this.lastCaret(id) }, force);
    this.#changed.delete(id);
    this.host.setTabText(id, text, "command");
    return true;
  }

  /** The text area's own input; `told` is the change it made, when the view could tell it. */
  input(text: string, caret: number, told?: InputChange | null): void {
    if (!this.commitText(text, false, told)) return;
    this.#setCaret(this.host.activeTab().id, caret);
  }

  applyCursorEdit(edit: CursorEdit, told?: InputChange | null): void {
    if (this.#refused(this.host.activeTab().id)) return;
    const id = this.#write(edit.text, false, told);
    this.host.setCursors(edit.cursors);
    const head = edit.cursors[edit.cursors.length - 1].head;
    this.#setCaret(id, head);
    this.host.selectRange(head, head);
  }

  #restore(redo: boolean): void {
    const { id, text } = this.#current();
    const current = { text, caret: this.lastCaret(id) };
    const r = redo ? this.history.redo(id, current) : this.history.undo(id, current);
    if (!r) return;
    this.host.setCursors([]);
    this.#changed.delete(id);
    this.#pending = { id, text: r.text };
    this.host.setTabText(id, r.text, "history");
    const caret = Math.min(r.caret, r.text.length);
    this.#setCaret(id, caret);
    this.host.selectRange(caret, caret);
  }

  undo(): void {
    this.#restore(false);
  }

  redo(): void {
    this.#restore(true);
  }

  dropTab(id: number): void {
    this.history.drop(id);
    this.#carets.delete(id);
    this.#changed.delete(id);
    if (this.#pending?.id === id) this.#pending = null;
  }

  /**
   * The editor's key handler; returns whether the key's default action was suppressed. `area`
   * gives the text area's window, from which a multi-cursor edit inside it is made.
   */
  keyDown(
    ev: KeyInput & { preventDefault(): void },
    start: number,
    end: number,
    area: () => AreaEdit | null = () => null,
  ): boolean {
    const { id, text, key } = this.#current();
    const cursors = this.host.cursors();
    const shown = cursors.length ? area() : null;
    const held = shown && shown.doc === text ? shown : null;
    const a = editorKeyAction(ev, { text, start, end, cursors, tabKey: key, area: held });
    // A read-only tab: keys that would change the text are told and do nothing.
    if (
      (a.kind === "edit" || a.kind === "areaEdit" || a.kind === "commit" || (a.kind === "pass" && typesText(ev))) &&
      this.#refused(id)
    ) {
      ev.preventDefault();
      return true;
    }
    if (a.kind === "pass") return false;
    if (a.kind === "clearPass") {
      this.host.setCursors([]);
      return false;
    }
    ev.preventDefault();
    switch (a.kind) {
      case "clear":
        this.host.setCursors([]);
        break;
      case "toast":
        this.host.showToast(a.message);
        break;
      case "cursors":
        this.host.setCursors(a.cursors);
        this.host.selectRange(a.anchor, a.head);
        break;
      case "edit":
        this.applyCursorEdit(a.edit);
        break;
      case "areaEdit":
        if (held) {
          const r = held.replace(a.area);
          this.applyCursorEdit({ text: r.text, cursors: a.cursors }, r.change);
        }
        break;
      case "commit":
        this.#write(a.text, a.force);
        this.#setCaret(id, a.caret);
        this.host.selectRange(a.start, a.end);
        break;
    }
    return true;
  }

  /** Alt-click: p is the clicked offset, remembered the caret at the Alt mouse-down. */
  altClick(p: number, remembered: number): void {
    const list = this.host.cursors();
    this.host.setCursors(list.length === 0 ? addCaret([caretAt(remembered)], p) : addCaret(list, p));
    this.host.selectRange(p, p);
  }

  collapse(): void {
    this.host.setCursors([]);
  }

  textDrag(start: number, end: number, drop: number, copy: boolean): void {
    if (this.#refused(this.host.activeTab().id)) return;
    const r = dragSelection(this.#current().text, start, end, drop, copy);
    if (!r) return;
    const id = this.#write(r.text, true);
    this.#setCaret(id, r.end);
    this.host.selectRange(r.start, r.end);
  }

  /** Mod+D / Mod+Shift+L from outside the text area (palette): starts from a given range. */
  selectAllOccurrencesFrom(start: number, end: number): void {
    const ev = {
      key: "L",
      code: "KeyL",
      ctrlKey: true,
      metaKey: false,
      shiftKey: true,
      altKey: false,
      preventDefault() {},
    };
    this.keyDown(ev, start, end);
  }

  /** The view's callbacks bound to this session. */
  viewCallbacks(): Pick<EditorViewProps, "onChange" | "onKeyDown" | "onAltClick" | "onCollapse" | "onTextDrag"> {
    return {
      onChange: (text, caret, told) => this.input(text, caret, told),
      onKeyDown: (ev, start, end, area) => {
        this.keyDown(ev, start, end, area);
      },
      onAltClick: (p, remembered) => this.altClick(p, remembered),
      onCollapse: () => this.collapse(),
      onTextDrag: (s, e, d, c) => this.textDrag(s, e, d, c),
    };
  }
}

/** Whether a key the editor passes to the text area would change its text (typing, line breaks, deletion, paste, cut). */
function typesText(ev: KeyInput): boolean {
  const mod = ev.ctrlKey || ev.metaKey;
  if (mod) return !ev.altKey && (ev.code === "KeyV" || ev.code === "KeyX");
  if (ev.key === "Enter" || ev.key === "Backspace" || ev.key === "Delete" || ev.key === "Tab") return true;
  return !ev.altKey && [...ev.key].length === 1;
}

/**
 * A self-contained React host for one editor over a text held in component state: used where no
 * application frame holds the state (tests and tools).
 */
export function useStandaloneEditor(initial: { id: number; text: string; name: string; now?: () => number }) {
  const [tab, setTab] = useState({
    id: initial.id,
    text: initial.text,
    path: null as string | null,
    name: initial.name,
  });
  const [cursors, setCursorState] = useState<Selection[]>([]);
  const [selPos, setSelPos] = useState<{ start: number; end: number; n: number } | undefined>(undefined);
  const [selection, setSelection] = useState<SelectionInfo>({ text: "", start: 0, end: 0 });
  const [toast, setToast] = useState<string | null>(null);
  const ref = useRef({ tab, cursors });
  ref.current = { tab, cursors };
  const session = useMemo(
    () =>
      new EditorSession(
        {
          activeTab: () => ref.current.tab,
          setTabText: (id, text) => {
            ref.current.tab = { ...ref.current.tab, text };
            setTab((t) => (t.id === id ? { ...t, text } : t));
          },
          cursors: () => ref.current.cursors,
          setCursors: (list) => {
            ref.current.cursors = list;
            setCursorState(list);
          },
          selectRange: (start, end) => setSelPos((c) => ({ start, end, n: (c?.n ?? 0) + 1 })),
          showToast: setToast,
        },
        initial.now,
      ),
    [],
  );
  return { session, tab, setTab, cursors, selPos, selection, setSelection, toast };
}
