// Changing the settings (theme, zoom, the switches, the dock's width), each stored at once and
// applied to the document, and showing or hiding the dock's panels.
import type { AppStore, DockPanel } from "./appStore";
import { KEYS, writeSetting, zoomStep, type Settings } from "../model/settings";

function setSettings(app: AppStore, patch: Partial<Settings>): void {
  const settings = { ...app.state.settings, ...patch };
  app.store.set({ settings });
  app.deps.applyToDocument?.(settings);
}

export function setTheme(app: AppStore, id: string): void {
  setSettings(app, { theme: id });
  writeSetting(app.deps.storage, KEYS.theme, id);
}

export function zoomBy(app: AppStore, d: number): void {
  setZoom(app, zoomStep(app.state.settings.zoom, d));
}

export function zoomReset(app: AppStore): void {
  setZoom(app, 1);
}

function setZoom(app: AppStore, zoom: number): void {
  setSettings(app, { zoom });
  writeSetting(app.deps.storage, KEYS.zoom, String(zoom));
}

function toggle(app: AppStore, name: "wrap" | "formatOnSave" | "fixOnSave" | "styleLint", key: string): boolean {
  const on = !app.state.settings[name];
  setSettings(app, { [name]: on });
  writeSetting(app.deps.storage, key, on ? "1" : "0");
  return on;
}

export function toggleWrap(app: AppStore): void {
  toggle(app, "wrap", KEYS.wrap);
}

export function toggleFormatOnSave(app: AppStore): void {
  toggle(app, "formatOnSave", KEYS.formatOnSave);
}

export function toggleFixOnSave(app: AppStore): void {
  toggle(app, "fixOnSave", KEYS.fixOnSave);
}

/** Style warnings on or off; off clears every tab's style marks. */
export function toggleStyleLint(app: AppStore): void {
  if (!toggle(app, "styleLint", KEYS.styleLint)) {
    app.store.set((s) => ({ tabs: s.tabs.map((t) => ({ ...t, styleDiags: [] })) }));
  }
}

export function setDockWidth(app: AppStore, px: number): void {
  setSettings(app, { dockWidth: px });
  writeSetting(app.deps.storage, KEYS.dockWidth, String(px));
}

export function toggleDock(app: AppStore, panel: DockPanel): void {
  app.store.set((s) => ({ dock: s.dock === panel ? null : panel }));
}
