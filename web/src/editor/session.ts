// The editing state that the application frame keeps for the active tab: the cursor list, the
// caret after the last edit (kept per tab), the undo history and the selection requests, and the
// operations that change them. The frame owns the tabs and their texts and passes them in.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { editorKeyAction } from "./keys";
import { type CursorEdit, type Selection, addCaret, caretAt } from "./selection";
import { dragSelection } from "./lineOps";
import { UndoHistory } from "./undo";
import type { EditorViewProps, SelectionInfo } from "./EditorView";

export interface SessionTab {
  id: number;
  text: string;
  /** The tab's path, or its name when it has none. */
  key: string;
}

export interface SessionDeps {
  tab: SessionTab;
  /** Sets a tab's text and marks it modified (and schedules its analysis). */
  setText: (id: number, text: string) => void;
  showToast?: (message: string) => void;
  /** Clock for the undo history's coalescing (tests); Date.now by default. */
  now?: () => number;
}

export interface EditorSession {
  cursors: Selection[];
  selection: SelectionInfo;
  /** The caret after the last edit in the active tab. */
  lastCaret: number;
  /**
   * Commit a whole new text for the active tab (replace, format, fixes, conversions, assistant
   * edits, paste and other input). Records an undo step first (a forced one when `force`) and
   * ends multi-cursor mode, whose offsets would no longer fit the text.
   */
  commitText: (text: string, force: boolean) => void;
  applyCursorEdit: (edit: CursorEdit) => void;
  selectRange: (start: number, end: number) => void;
  setCursors: (list: Selection[]) => void;
  doUndo: () => void;
  doRedo: () => void;
  /** Forget a closed tab's history and caret. */
  dropTab: (id: number) => void;
  /** The callbacks and requests for EditorView. */
  viewProps: Pick<
    EditorViewProps,
    "cursors" | "selPos" | "onChange" | "onKeyDown" | "onAltClick" | "onCollapse" | "onTextDrag" | "onSelectionChange"
  >;
}

const EMPTY_SELECTION: SelectionInfo = { text: "", start: 0, end: 0 };

export function useEditorSession(deps: SessionDeps): EditorSession {
  const { tab } = deps;
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const history = useMemo(() => new UndoHistory(deps.now ?? (() => Date.now())), []);
  const carets = useRef(new Map<number, number>());
  const [cursors, setCursorState] = useState<Selection[]>([]);
  const cursorsRef = useRef(cursors);
  const [selection, setSelection] = useState<SelectionInfo>(EMPTY_SELECTION);
  const [selPos, setSelPos] = useState<{ start: number; end: number; n: number } | undefined>(undefined);

  // The text as of the last commit, ahead of the next render.
  const textRef = useRef({ id: tab.id, text: tab.text });
  if (textRef.current.id !== tab.id || textRef.current.text !== tab.text) {
    textRef.current = { id: tab.id, text: tab.text };
  }

  const setCursors = useCallback((list: Selection[]) => {
    cursorsRef.current = list;
    setCursorState(list);
  }, []);

  // A change of the active tab ends multi-cursor mode and resets the selection record.
  const activeId = tab.id;
  useEffect(() => {
    setCursors([]);
    setSelection(EMPTY_SELECTION);
  }, [activeId, setCursors]);

  const getCaret = (id: number) => carets.current.get(id) ?? 0;
  const setCaret = (id: number, p: number) => carets.current.set(id, p);

  const selectRange = useCallback((start: number, end: number) => {
    setSelPos((cur) => ({ start, end, n: (cur?.n ?? 0) + 1 }));
  }, []);

  const write = useCallback((text: string, force: boolean) => {
    const { id, text: before } = textRef.current;
    history.record(id, { text: before, caret: getCaret(id) }, force);
    textRef.current = { id, text };
    depsRef.current.setText(id, text);
  }, [history]);

  const commitText = useCallback(
    (text: string, force: boolean) => {
      write(text, force);
      if (cursorsRef.current.length) setCursors([]);
    },
    [write, setCursors],
  );

  const applyCursorEdit = useCallback(
    (edit: CursorEdit) => {
      write(edit.text, false);
      setCursors(edit.cursors);
      const head = edit.cursors[edit.cursors.length - 1].head;
      setCaret(textRef.current.id, head);
      selectRange(head, head);
    },
    [write, setCursors, selectRange],
  );

  const restore = useCallback(
    (redo: boolean) => {
      const { id, text } = textRef.current;
      const current = { text, caret: getCaret(id) };
      const r = redo ? history.redo(id, current) : history.undo(id, current);
      if (!r) return;
      setCursors([]);
      textRef.current = { id, text: r.text };
      depsRef.current.setText(id, r.text);
      setCaret(id, r.caret);
      selectRange(r.caret, r.caret);
    },
    [history, setCursors, selectRange],
  );
  const doUndo = useCallback(() => restore(false), [restore]);
  const doRedo = useCallback(() => restore(true), [restore]);

  const dropTab = useCallback(
    (id: number) => {
      history.drop(id);
      carets.current.delete(id);
    },
    [history],
  );

  const onChange = useCallback(
    (text: string, caret: number) => {
      commitText(text, false);
      setCaret(textRef.current.id, caret);
    },
    [commitText],
  );

  const onKeyDown = useCallback(
    (ev: KeyboardEvent, ta: HTMLTextAreaElement) => {
      const { id, text } = textRef.current;
      const a = editorKeyAction(ev, {
        text,
        start: ta.selectionStart,
        end: ta.selectionEnd,
        cursors: cursorsRef.current,
        tabKey: depsRef.current.tab.key,
      });
      if (a.kind === "pass") return;
      if (a.kind === "clearPass") {
        setCursors([]);
        return;
      }
      ev.preventDefault();
      switch (a.kind) {
        case "block":
          return;
        case "clear":
          setCursors([]);
          return;
        case "toast":
          depsRef.current.showToast?.(a.message);
          return;
        case "cursors":
          setCursors(a.cursors);
          selectRange(a.anchor, a.head);
          return;
        case "edit":
          applyCursorEdit(a.edit);
          return;
        case "commit":
          write(a.text, a.force);
          setCaret(id, a.caret);
          selectRange(a.start, a.end);
          return;
      }
    },
    [applyCursorEdit, selectRange, setCursors, write],
  );

  const onAltClick = useCallback(
    (p: number, remembered: number) => {
      const list = cursorsRef.current;
      setCursors(list.length === 0 ? addCaret([caretAt(remembered)], p) : addCaret(list, p));
      selectRange(p, p);
    },
    [setCursors, selectRange],
  );

  const onCollapse = useCallback(() => setCursors([]), [setCursors]);

  const onTextDrag = useCallback(
    (start: number, end: number, drop: number, copy: boolean) => {
      const r = dragSelection(textRef.current.text, start, end, drop, copy);
      if (!r) return;
      write(r.text, true);
      setCaret(textRef.current.id, r.end);
      selectRange(r.start, r.end);
    },
    [write, selectRange],
  );

  return {
    cursors,
    selection,
    lastCaret: getCaret(tab.id),
    commitText,
    applyCursorEdit,
    selectRange,
    setCursors,
    doUndo,
    doRedo,
    dropTab,
    viewProps: {
      cursors,
      selPos,
      onChange,
      onKeyDown,
      onAltClick,
      onCollapse,
      onTextDrag,
      onSelectionChange: setSelection,
    },
  };
}
