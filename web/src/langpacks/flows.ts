// Adding and removing a language package: stored, and every open tab of that package analysed
// again at once (plain and without marks when removed).
import { tabKey } from "../lib/plan";
import type { AppStore, CoreState } from "../store/appStore";
import { KEYS, writeSetting } from "../model/settings";
import { packOf, withPack } from "../model/langpacks";

/** The language packages panel's part of the window's state. */
export interface LangPacksSlice {
  langPacksOpen: boolean;
}

export const INITIAL_LANGPACKS: LangPacksSlice = { langPacksOpen: false };

type App = AppStore<CoreState & LangPacksSlice>;

export function setPackInstalled(app: App, id: string, on: boolean): void {
  const list = withPack(app.state.settings.langpacks, id, on);
  app.store.set((s) => ({ settings: { ...s.settings, langpacks: list } }));
  writeSetting(app.deps.storage, KEYS.langpacks, JSON.stringify(list));
  for (const tab of app.state.tabs) {
    if (packOf(tabKey(tab))?.id === id) app.analyzeTab(tab, list);
  }
}

export function setLanguagePackagesOpen(app: App, open: boolean): void {
  app.store.set({ langPacksOpen: open });
}

/** View ▸ Language Packages…: not over another dialog. */
export function openLanguagePackages(app: App): void {
  if (!app.dialogOpen()) setLanguagePackagesOpen(app, true);
}
