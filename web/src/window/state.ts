// The window's state, composed of the shared core and the slices the features declare, and what
// follows from the whole of it. Views read it through context.ts; features see only their part.
import { INITIAL_LANGPACKS, type LangPacksSlice } from "../langpacks/flows";
import { INITIAL_LINT, type LintSlice } from "../lint/flows";
import { INITIAL_CONVERT, type ConvertSlice } from "../convert/flows";
import { initialAssist, type AssistSlice } from "../assist/state";
import type { SelectionInfo } from "../lib/types";
import type { AppDeps, AppStore, CoreState } from "../store/appStore";
import { INITIAL_FIND_SLICE, type FindSlice } from "../find/find";
import { INITIAL_PALETTE, type PaletteSlice } from "../palette/palette";
import { readSettings } from "../model/settings";
import type { Tab } from "../model/tab";

export const EMPTY_SELECTION: SelectionInfo = { text: "", start: 0, end: 0 };

export type AppState = CoreState & PaletteSlice & ConvertSlice & LangPacksSlice & LintSlice & AssistSlice & FindSlice;

/** The window as the views see it. */
export type App = AppStore<AppState>;

/** The state at start-up: one tab, the files dock, the stored settings, every panel closed. */
export function initialState(deps: AppDeps, first: Tab): AppState {
  return {
    tabs: [first],
    activeId: first.id,
    dock: "files",
    rootFolder: null,
    ...INITIAL_PALETTE,
    ...INITIAL_CONVERT,
    ...INITIAL_LANGPACKS,
    ...INITIAL_LINT,
    ...initialAssist(deps.storage),
    settings: readSettings(deps.storage),
    toast: null,
    cursors: [],
    lastCaret: 0,
    selection: EMPTY_SELECTION,
    ...INITIAL_FIND_SLICE,
  };
}

/** One settings dialog at a time: none opens over another (nor the palette over one). */
export function dialogOpen(s: AppState): boolean {
  return s.lintSettings !== null || s.langPacksOpen || s.assistSettingsOpen;
}

/** True while a panel or box over the editor is open: the editor then shows no selection bubble. */
export function bubbleSuppressed(s: AppState): boolean {
  return (
    s.paletteOpen ||
    s.convertOpen ||
    s.find.open ||
    s.langPacksOpen ||
    s.lintSettings !== null ||
    s.assistSettingsOpen ||
    s.explain.open ||
    s.assistEdit !== null
  );
}
