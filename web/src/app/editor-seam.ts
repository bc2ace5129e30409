// Where the editor plugs into the frame: the one commit path for every change of the active
// tab's text, and the clean-up when a tab closes. The text area in EditorSlot.tsx is the
// stand-in view.
import type { AppController } from "./controller";

/**
 * Sets the active tab's text, marks it unsaved and schedules its analysis. `force` asks for an
 * undo step of its own (commands that rewrite the text); typing passes false.
 */
export function commitText(app: AppController, text: string, _force: boolean): void {
  const tab = app.activeTab();
  if (!tab) return;
  app.patchTab(tab.id, { text, dirty: true });
  app.scheduleAnalysis(text);
}

/** A tab was closed: anything kept per tab by the editor is dropped. */
export function dropTabState(_tabId: number): void {}
