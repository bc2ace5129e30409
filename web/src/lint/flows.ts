// Opening and saving the lint settings, which the back end keeps in its settings file.
import * as backend from "../bridge/backend";
import type { AppController } from "../app/controller";
import { formFromValue, type LintValue } from "./lintSettings";

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Opens the panel with the stored settings (a failed or empty answer counts as no settings). */
export async function openLintSettings(app: AppController): Promise<void> {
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

export function closeLintSettings(app: AppController): void {
  app.store.set({ lintSettings: null });
}

/** "Save": the panel closes at once; the active tab is analysed again once the file has it. */
export async function saveLintSettings(app: AppController, value: LintValue): Promise<void> {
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
