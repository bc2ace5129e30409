// Opening and saving the lint settings, which the back end keeps in its settings file.
import * as backend from "../bridge/backend";
import { errorText } from "../lib/errorText";
import type { AppStore, CoreState } from "../store/appStore";
import { formFromValue, type LintForm, type LintValue } from "./lintSettings";

/** The lint settings panel's part of the window's state. */
export interface LintSlice {
  /** The lint settings panel's form; null while the panel is closed. */
  lintSettings: LintForm | null;
}

export const INITIAL_LINT: LintSlice = { lintSettings: null };

type App = AppStore<CoreState & LintSlice>;

/**
 * Opens the panel with the stored settings (a failed or empty answer counts as no settings); not
 * over another dialog.
 */
export async function openLintSettings(app: App): Promise<void> {
  if (app.dialogOpen()) return;
  if (!app.desktop) {
    app.showToast("Lint settings need the desktop app");
    return;
  }
  let value: unknown = {};
  try {
    value = (await backend.lintConfig()) ?? {};
  } catch {
    value = {};
  }
  // Another dialog opened meanwhile: this one does not open over it.
  if (!app.dialogOpen()) app.store.set({ lintSettings: formFromValue(value) });
}

export function closeLintSettings(app: App): void {
  app.store.set({ lintSettings: null });
}

/** "Save": the panel closes at once; the active tab is analysed again once the file has it. */
export async function saveLintSettings(app: App, value: LintValue): Promise<void> {
  closeLintSettings(app);
  try {
    await backend.setLintConfig(value);
  } catch (e) {
    app.showToast(errorText(e));
    return;
  }
  app.showToast("Lint settings saved");
  app.scheduleAnalysis(app.activeTab().text);
}
