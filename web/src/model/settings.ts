// The page's own settings, kept in local storage under keys beginning "vorpane-".
import { parseInstalled } from "./langpacks";

export const KEYS = {
  theme: "vorpane-theme",
  zoom: "vorpane-zoom",
  wrap: "vorpane-wrap",
  formatOnSave: "vorpane-format-on-save",
  fixOnSave: "vorpane-fix-on-save",
  styleLint: "vorpane-style-lint",
  dockWidth: "vorpane-dock-w",
  langpacks: "vorpane-langpacks",
  assist: "vorpane-assist",
} as const;

export const DEFAULT_THEME = "cobalt";
export const ZOOM_MIN = 0.7;
export const ZOOM_MAX = 1.8;
export const DOCK_MIN = 140;
export const DOCK_MAX = 560;
export const DOCK_DEFAULT = 220;

export interface Settings {
  theme: string;
  zoom: number;
  wrap: boolean;
  formatOnSave: boolean;
  fixOnSave: boolean;
  styleLint: boolean;
  dockWidth: number;
  /** Ids of the installed language packages. */
  langpacks: string[];
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** Local storage, or null when the page has none or may not use it. */
export function browserStorage(): KeyValueStore | null {
  try {
    return typeof window !== "undefined" ? window.localStorage : null;
  } catch {
    return null;
  }
}

/** A stored value, or null when absent or unreadable. */
export function readSetting(storage: KeyValueStore | null, key: string): string | null {
  if (!storage) return null;
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores a value; a failing write is ignored (the page works without storage). */
export function writeSetting(storage: KeyValueStore | null, key: string, value: string): void {
  if (!storage) return;
  try {
    storage.setItem(key, value);
  } catch {
    // ignored
  }
}

/** A decimal number written the way a person or Number#toString would: nothing else counts. */
function parseNumber(v: string | null): number | null {
  if (v === null || !/^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(v)) return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

export function parseZoom(v: string | null): number {
  const n = parseNumber(v);
  return n !== null && n >= ZOOM_MIN && n <= ZOOM_MAX ? n : 1;
}

export function parseDockWidth(v: string | null): number {
  const n = parseNumber(v);
  return n !== null && n >= DOCK_MIN && n <= DOCK_MAX ? Math.round(n) : DOCK_DEFAULT;
}

export function readSettings(storage: KeyValueStore | null): Settings {
  const theme = readSetting(storage, KEYS.theme);
  return {
    theme: theme ? theme : DEFAULT_THEME,
    zoom: parseZoom(readSetting(storage, KEYS.zoom)),
    wrap: readSetting(storage, KEYS.wrap) === "1",
    formatOnSave: readSetting(storage, KEYS.formatOnSave) === "1",
    fixOnSave: readSetting(storage, KEYS.fixOnSave) !== "0",
    styleLint: readSetting(storage, KEYS.styleLint) !== "0",
    dockWidth: parseDockWidth(readSetting(storage, KEYS.dockWidth)),
    langpacks: parseInstalled(readSetting(storage, KEYS.langpacks)),
  };
}

/** The zoom after a step of d, rounded to one decimal and kept within its bounds. */
export function zoomStep(zoom: number, d: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round((zoom + d) * 10) / 10));
}

/** The dock width while its edge is dragged dx pixels to the right of where it started. */
export function dragDockWidth(startWidth: number, dx: number): number {
  return Math.min(DOCK_MAX, Math.max(DOCK_MIN, Math.round(startWidth + dx)));
}

/** Editor font size and line height in pixels for a zoom. */
export function editorMetrics(zoom: number): { fontSize: number; lineHeight: number } {
  return { fontSize: Math.round(13 * zoom), lineHeight: Math.round(21 * zoom) };
}
