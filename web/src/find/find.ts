// Find and replace and go to line over the frame's state: one find state for the whole window
// (kept while the bar is closed and across tabs), the matches of the active tab's current text,
// and the operations the bar, the go-to-line box, the commands and the keys call.
import {
  type FindOptions,
  type FindResult,
  NO_OPTIONS,
  clampActive,
  findMatches,
  nextActive,
  prevActive,
  replaceAllMatches,
  replaceMatch,
  replacedToast,
} from "./search";
import type { AppStore, CoreState } from "../store/appStore";
import { commitText, focusEditor, revealLine } from "../store/editor-seam";

export interface FindState {
  open: boolean;
  replaceShown: boolean;
  query: string;
  replacement: string;
  opts: FindOptions;
  /** Index of the active match. */
  active: number;
}

const INITIAL_FIND: FindState = {
  open: false,
  replaceShown: false,
  query: "",
  replacement: "",
  opts: NO_OPTIONS,
  active: 0,
};

/** Find's part of the window's state: the find state and whether the go-to-line box is open. */
export interface FindSlice {
  find: FindState;
  gotoOpen: boolean;
}

export const INITIAL_FIND_SLICE: FindSlice = { find: INITIAL_FIND, gotoOpen: false };

type App = AppStore<CoreState & FindSlice>;

interface Cached {
  text: string;
  query: string;
  opts: FindOptions;
  result: FindResult;
}

const cache = new WeakMap<App, Cached>();
const NONE: FindResult = { matches: [], error: null };

/**
 * The matches of the query in the active tab's current text; none while the bar is closed.
 * Found again only when the text, the query or the options change.
 */
export function currentMatches(app: App): FindResult {
  const { find } = app.state;
  if (!find.open || find.query === "") return NONE;
  const text = app.activeTab().text;
  const c = cache.get(app);
  if (c && c.text === text && c.query === find.query && c.opts === find.opts) return c.result;
  const result = findMatches(text, find.query, find.opts);
  cache.set(app, { text, query: find.query, opts: find.opts, result });
  return result;
}

/**
 * Keeps the active index inside the matches: whenever their number changes it becomes 0 when
 * there are none, else at most the last. Returns the unsubscribe.
 */
export function watchMatches(app: App): () => void {
  let count = 0;
  return app.store.subscribe(() => {
    const n = currentMatches(app).matches.length;
    if (n === count) return;
    count = n;
    const { find } = app.state;
    const active = clampActive(find.active, n);
    if (active !== find.active) patchFind(app, { active });
  });
}

function patchFind(app: App, patch: Partial<FindState>): void {
  app.store.set((s) => ({ find: { ...s.find, ...patch } }));
}

/** Opens the bar; with the replace row when asked (opening never hides the row). */
export function openFind(app: App, withReplace: boolean): void {
  const { find } = app.state;
  if (find.open && (find.replaceShown || !withReplace)) return;
  patchFind(app, { open: true, replaceShown: find.replaceShown || withReplace });
}

/** Closes the bar (everything else is kept); the editor gets the focus back. */
export function closeFind(app: App): void {
  if (!app.state.find.open) return;
  patchFind(app, { open: false });
  focusEditor(app);
}

export function setQuery(app: App, query: string): void {
  patchFind(app, { query });
}

export function setReplacement(app: App, replacement: string): void {
  patchFind(app, { replacement });
}

export function setOptions(app: App, opts: FindOptions): void {
  patchFind(app, { opts });
}

export function toggleReplaceRow(app: App): void {
  patchFind(app, { replaceShown: !app.state.find.replaceShown });
}

/** The next match becomes the active one (the view shows it; the selection stays). */
export function findNext(app: App): void {
  const n = currentMatches(app).matches.length;
  if (n > 0) patchFind(app, { active: nextActive(app.state.find.active, n) });
}

export function findPrev(app: App): void {
  const n = currentMatches(app).matches.length;
  if (n > 0) patchFind(app, { active: prevActive(app.state.find.active, n) });
}

/** Replaces the active match verbatim; the index then names the match after it. */
export function replaceOne(app: App): void {
  const { matches } = currentMatches(app);
  if (matches.length === 0) return;
  const { active, replacement } = app.state.find;
  const m = matches[clampActive(active, matches.length)];
  commitText(app, replaceMatch(app.activeTab().text, m, replacement), true);
}

/** Replaces every match verbatim (all of them, past the shown cap) and says how many. */
export function replaceAll(app: App): void {
  const { query, replacement, opts } = app.state.find;
  if (currentMatches(app).matches.length === 0) return;
  const r = replaceAllMatches(app.activeTab().text, query, replacement, opts);
  if (r.count === 0) return;
  if (commitText(app, r.text, true)) app.showToast(replacedToast(r.count));
}

export function openGoto(app: App): void {
  app.store.set({ gotoOpen: true });
}

/** Closes the go-to-line box; the editor gets the focus back. */
export function closeGoto(app: App): void {
  if (!app.state.gotoOpen) return;
  app.store.set({ gotoOpen: false });
  focusEditor(app);
}

/** Puts the caret at the start of a line (from 0), focuses the editor and shows the line. */
export function jumpToLine(app: App, line: number): void {
  revealLine(app, line);
}
