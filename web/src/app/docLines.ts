// The active tab's lines as the editor lays them out, for the views that show the whole document
// at a glance (the minimap, the outline). They take a copy when a tab is shown and again once its
// edits pause, as they once followed the plan that came after a pause: not on every key. The
// options bar reads their number.
import { useEffect, useMemo, useRef, useState } from "react";
import { lineCount } from "../editor/text";
import { ANALYZE_DELAY_MS } from "../analysis/analysis";
import type { AppStore } from "../store/appStore";
import { createStore, useStore, type Store } from "../store/store";

interface EditorLines {
  /** The tab the lines are of. */
  id: number;
  /** The editor's array of lines: later edits may change it in place. */
  lines: readonly string[] | null;
  /** Counts the reports. */
  n: number;
}

const stores = new WeakMap<AppStore, Store<EditorLines>>();

function linesOf(app: AppStore): Store<EditorLines> {
  let s = stores.get(app);
  if (!s) stores.set(app, (s = createStore<EditorLines>({ id: -1, lines: null, n: 0 })));
  return s;
}

/** The editor laid out a tab's text again. */
export function setEditorLines(app: AppStore, id: number, lines: readonly string[]): void {
  linesOf(app).set((s) => ({ id, lines, n: s.n + 1 }));
}

const NONE: readonly string[] = [];

/**
 * The number of lines of a tab's text as the gutter numbers them: the editor's own count once it
 * laid the tab out (no pass over a long text on every key), else counted from the text.
 */
export function useLineCount(app: AppStore, tab: { id: number; text: string }): number {
  const laidOut = useStore(linesOf(app), (s) => (s.id === tab.id && s.lines ? s.lines.length : -1));
  const counted = laidOut < 0 ? tab.text : null;
  return useMemo(() => (counted === null ? laidOut : lineCount(counted)), [laidOut, counted]);
}

/** A copy of a tab's lines: taken when the tab is shown, then again each time its edits pause. */
export function useShownLines(app: AppStore, tabId: number): readonly string[] {
  const cur = useStore(linesOf(app), (s) => s);
  const [shown, setShown] = useState<{ id: number; lines: readonly string[] }>({ id: -1, lines: NONE });
  const shownId = useRef(-1);
  useEffect(() => {
    const lines = cur.lines;
    if (!lines || cur.id !== tabId) return;
    const take = () => {
      shownId.current = tabId;
      setShown({ id: tabId, lines: lines.slice() });
    };
    if (shownId.current !== tabId) {
      take();
      return;
    }
    const timer = setTimeout(take, ANALYZE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [cur, tabId]);
  // A copy is the minimap's own: once the next one is drawn, the one before is emptied, so that
  // what React keeps of earlier renders (a closed tab's too) holds no lines of a document.
  const drawn = useRef<readonly string[]>(NONE);
  useEffect(() => {
    const before = drawn.current;
    drawn.current = shown.lines;
    if (before !== shown.lines && before !== NONE) (before as string[]).length = 0;
  }, [shown]);
  return shown.lines;
}
