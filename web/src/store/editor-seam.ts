// Where the editor plugs into the frame: the one commit path for every change of the active
// tab's text, undo and redo, the clean-up when a tab closes, the requests the frame makes of the
// editor view (select a range, reveal a line, scroll to a line) and the viewport it reports back
// (app/EditorSlot.tsx).
import type { Viewport } from "../editor/viewTypes";
import { EditorSession } from "../editor/session";
import type { AppStore } from "./appStore";
import { createStore, type Store } from "./store";
import { editRefusal } from "../model/tab";

export interface SelectionRequest {
  start: number;
  end: number;
  n: number;
}

/** A request about one line (from 0); the view acts when `n` changes. */
export interface LineRequest {
  line: number;
  n: number;
}

export interface ViewRequests {
  /** Put the caret at the start of a line, focus the text area and show the line. */
  reveal: LineRequest;
  /** Scroll so that a line is at the top, without moving the caret. */
  scrollLine: LineRequest;
  /** The lines in view, as the view last reported them (null before the first report). */
  viewport: Viewport | null;
}

interface EditorState {
  session: EditorSession;
  /** The latest request to select a range in the view; the view acts when `n` changes. */
  selPos: Store<{ req: SelectionRequest }>;
  view: Store<ViewRequests>;
  /** Requests to give the text area the focus, keeping its selection; counted. */
  focusReq: Store<{ n: number }>;
}

const editors = new WeakMap<AppStore, EditorState>();

function editorOf(app: AppStore): EditorState {
  let e = editors.get(app);
  if (e) return e;
  // The view selects 0..0 when it is first shown: the caret starts at the top.
  const selPos = createStore({ req: { start: 0, end: 0, n: 1 } });
  const session = new EditorSession({
    activeTab: () => app.activeTab(),
    setTabText: (id, text, change, told) => {
      app.editTabText(id, text, change, told);
      if (app.activeTab().id === id) app.scheduleAnalysis(text);
    },
    readOnly: (id) => {
      const tab = app.state.tabs.find((t) => t.id === id);
      return tab && tab.readOnly !== null ? editRefusal(tab) : null;
    },
    cursors: () => app.state.cursors,
    setCursors: (cursors) => app.store.set({ cursors }),
    selectRange: (start, end) => selPos.set((s) => ({ req: { start, end, n: s.req.n + 1 } })),
    showToast: (message) => app.showToast(message),
    caretChanged: (lastCaret) => app.store.set({ lastCaret }),
  });
  // The first requests stand for the view's start: line 0, scrolled to the top.
  const view = createStore<ViewRequests>({ reveal: { line: 0, n: 0 }, scrollLine: { line: 0, n: 0 }, viewport: null });
  e = { session, selPos, view, focusReq: createStore({ n: 0 }) };
  editors.set(app, e);
  return e;
}

export function editorSession(app: AppStore): EditorSession {
  return editorOf(app).session;
}

export function selectionRequests(app: AppStore): Store<{ req: SelectionRequest }> {
  return editorOf(app).selPos;
}

export function viewRequests(app: AppStore): Store<ViewRequests> {
  return editorOf(app).view;
}

/** Puts the caret at the start of a line (from 0; the view clamps it) and shows the line. */
export function revealLine(app: AppStore, line: number): void {
  viewRequests(app).set((s) => ({ reveal: { line, n: s.reveal.n + 1 } }));
}

/** Scrolls the view so that a line (from 0; the view clamps it) is at the top. */
export function scrollToLine(app: AppStore, line: number): void {
  viewRequests(app).set((s) => ({ scrollLine: { line, n: s.scrollLine.n + 1 } }));
}

export function setViewport(app: AppStore, viewport: Viewport): void {
  const cur = viewRequests(app).get().viewport;
  if (cur && cur.first === viewport.first && cur.visible === viewport.visible) return;
  viewRequests(app).set({ viewport });
}

export function focusRequests(app: AppStore): Store<{ n: number }> {
  return editorOf(app).focusReq;
}

/** Gives the editor's text area the focus without moving its selection. */
export function focusEditor(app: AppStore): void {
  editorOf(app).focusReq.set((s) => ({ n: s.n + 1 }));
}

/**
 * Sets the active tab's text, marks it modified when it differs from the text as last opened or
 * saved, and schedules its analysis, after recording an undo snapshot. `force` asks for an undo
 * step of its own (commands that rewrite the text); typing passes false. Multi-cursor mode ends.
 * A read-only tab keeps its text (a toast says why); false then.
 */
export function commitText(app: AppStore, text: string, force: boolean): boolean {
  return editorSession(app).commitText(text, force);
}

/**
 * Sets a given tab's text (active or not) from a result computed on `before`, as a step of its own
 * in that tab's history; marks it modified as commitText does. False for a read-only tab.
 */
export function commitTextTo(app: AppStore, tabId: number, before: string, text: string, force: boolean): boolean {
  return editorSession(app).commitTextTo(tabId, before, text, force);
}

export function undo(app: AppStore): void {
  editorSession(app).undo();
}

export function redo(app: AppStore): void {
  editorSession(app).redo();
}

/** The palette's "Select All Occurrences": from the range of the selection record. */
export function selectAllOccurrences(app: AppStore): void {
  const { start, end } = app.state.selection;
  editorSession(app).selectAllOccurrencesFrom(start, end);
}

/** A tab was closed: its undo history and caret are dropped. */
export function dropTabState(app: AppStore, tabId: number): void {
  editorSession(app).dropTab(tabId);
}
