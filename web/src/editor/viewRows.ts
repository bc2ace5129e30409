// The rows in view of the editor's scroller: the first row (the whole rows scrolled past) and how
// many rows its height shows, and the document lines they fall on. Every part of the view that
// follows the scroll position (the drawn window, the viewport it reports, the text area's window,
// a caret far from view) reads them here.
import { type Layout, lineOfRow } from "./layout";

export interface RowsInView {
  /** The first row in view. */
  top: number;
  /** How many rows the scroller's height shows (a part row counts). */
  shown: number;
}

export function rowsInView(sc: { scrollTop: number; clientHeight: number }, lineH: number): RowsInView {
  return { top: Math.floor(sc.scrollTop / lineH), shown: Math.ceil(sc.clientHeight / lineH) };
}

/** First and last line of the rows in view. */
export function linesInView(l: Layout, rows: RowsInView): [number, number] {
  return [lineOfRow(l, rows.top), lineOfRow(l, rows.top + rows.shown)];
}
