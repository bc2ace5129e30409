// Adding and removing a language package: stored, and every open tab of that package analysed
// again at once (plain and without marks when removed).
import { tabKey } from "../lib/plan";
import type { AppController } from "../app/controller";
import { KEYS, writeSetting } from "../app/settings";
import { packOf, withPack } from "../app/langpacks";

export function setPackInstalled(app: AppController, id: string, on: boolean): void {
  const list = withPack(app.state.settings.langpacks, id, on);
  app.store.set((s) => ({ settings: { ...s.settings, langpacks: list } }));
  writeSetting(app.deps.storage, KEYS.langpacks, JSON.stringify(list));
  for (const tab of app.state.tabs) {
    if (packOf(tabKey(tab))?.id === id) app.analyzeTab(tab, list);
  }
}

export function setLanguagePackagesOpen(app: AppController, open: boolean): void {
  app.store.set({ langPacksOpen: open });
}
