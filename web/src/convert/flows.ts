// The Convert panel's operations: its input (the selection, else the whole text), running a
// conversion, and what to do with the result; and the Convert menu's conversions in place.
import * as backend from "../bridge/backend";
import { convertLocal } from "../bridge/preview";
import type { AppStore, CoreState } from "../store/appStore";
import { commitTextTo } from "../store/editor-seam";
import { applyToTab } from "../files/files";
import { errorText } from "../lib/errorText";

/** The Convert panel's part of the window's state. */
export interface ConvertSlice {
  convertOpen: boolean;
}

export const INITIAL_CONVERT: ConvertSlice = { convertOpen: false };

type App = AppStore<CoreState & ConvertSlice>;

export function setConvertOpen(app: App, open: boolean): void {
  app.store.set({ convertOpen: open });
}

/** A conversion from the Convert menu: the selection or the whole text, replaced at once. */
export async function quickConvert(app: App, op: string): Promise<void> {
  const source = convertSource(app);
  const before = app.activeTab().text;
  let out: string;
  try {
    out = await runConversion(app, op, source.input);
  } catch (e) {
    app.showToast(`Convert failed — ${errorText(e)}`);
    return;
  }
  const next = source.whole ? out : before.slice(0, source.start) + out + before.slice(source.end);
  if (applyToTab(app, source.tabId, before, next, "Conversion")) app.showToast("Replaced");
}

/** The text a conversion ran on and where it came from. */
export interface ConvertSource {
  tabId: number;
  input: string;
  start: number;
  end: number;
  whole: boolean;
}

/** The panel's input now: the active tab's selection when it is not empty, else the whole text. */
export function convertSource(app: App): ConvertSource {
  const tab = app.activeTab();
  const sel = app.state.selection;
  return sel.text !== ""
    ? { tabId: tab.id, input: sel.text, start: sel.start, end: sel.end, whole: false }
    : { tabId: tab.id, input: tab.text, start: 0, end: tab.text.length, whole: true };
}

/** Whether the text a result was computed from is still in its tab, where it was. */
export function sourceIsThere(app: App, source: ConvertSource): boolean {
  const tab = app.state.tabs.find((t) => t.id === source.tabId);
  return !!tab && (source.whole ? tab.text : tab.text.slice(source.start, source.end)) === source.input;
}

/** Runs a conversion: the back end's, or the page's own in preview mode. Rejects with the message. */
export function runConversion(app: App, op: string, input: string): Promise<string> {
  return app.desktop ? backend.convert(op, input) : convertLocal(op, input);
}

/**
 * "Replace": the result takes the place of the text it was computed from. When that text is
 * no longer there (edited, or the tab closed) nothing is overwritten and the user is told.
 */
export function replaceWithResult(app: App, source: ConvertSource, result: string): void {
  const tab = app.state.tabs.find((t) => t.id === source.tabId);
  if (!tab || !sourceIsThere(app, source)) {
    app.showToast("Not replaced — the text changed since the conversion");
    return;
  }
  const next = source.whole ? result : tab.text.slice(0, source.start) + result + tab.text.slice(source.end);
  if (commitTextTo(app, tab.id, tab.text, next, true)) app.showToast("Replaced");
}

/** "New tab": an unsaved plain-text tab holding the result. */
export function openResultInNewTab(app: App, result: string): void {
  app.newFile(result, true);
  app.showToast("Opened in new tab");
}
