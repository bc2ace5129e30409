// What a feature gets of the window: the state (the part every feature shares, with the slices a
// feature declares of its own), a way to patch it, the toast, what the page runs with (the shell
// or not, storage, questions to the user) and the few operations the features need of one
// another: the tabs, the commit path, analysis and fresh colours. The controller implements it;
// features take this interface and never the controller, so each can be read and tested alone.
import type { TsLanguageId } from "../check/language";
import type { InputChange } from "../editor/textWindow";
import type { EditKind } from "../editor/session";
import type { FixLintsResult, RenderPlan, Selection, SelectionInfo } from "../lib/types";
import type { TsCheck } from "../analysis/analysis";
import type { KeyValueStore, Settings } from "../model/settings";
import type { Store } from "./store";
import type { Tab } from "../model/tab";

export type DockPanel = "files" | "outline";

/** The state every feature shares: the tabs, the selection, the settings, the dock and the toast. */
export interface CoreState {
  tabs: Tab[];
  activeId: number;
  dock: DockPanel | null;
  rootFolder: string | null;
  settings: Settings;
  toast: string | null;
  cursors: Selection[];
  lastCaret: number;
  selection: SelectionInfo;
}

export interface AppDeps {
  storage: KeyValueStore | null;
  isDesktop: () => boolean;
  askDiscard: (message: string) => Promise<boolean>;
  /** Applies a theme id and the editor metrics to the document; absent outside a page. */
  applyToDocument?: (s: Settings) => void;
  /** The TypeScript/JavaScript checker; the checker worker when absent. */
  tsCheck?: TsCheck;
}

/**
 * The front end's own TypeScript/JavaScript checker as the fix flows use it: the language id of
 * a tab key (null for other files) and the checker's fix of a text.
 */
export interface TsFixer {
  languageOf(key: string): TsLanguageId | null;
  /** Null (or a rejection) when no checker can run. */
  fix(language: TsLanguageId, text: string): Promise<FixLintsResult | null>;
}

/** The window as a feature sees it; `S` is the state with the slices the feature uses. */
export interface AppStore<S extends CoreState = CoreState> {
  readonly store: Store<S>;
  readonly state: S;
  readonly deps: AppDeps;
  /** Whether the page runs in the desktop shell (else in preview mode). */
  readonly desktop: boolean;
  /** The TypeScript/JavaScript checker's fixes, used by Fix Lint Issues and fixes on save. */
  readonly tsFixer: TsFixer;
  showToast(message: string): void;

  // Tabs
  /** The tab whose id is the active id, else the first tab. */
  activeTab(): Tab;
  patchTab(id: number, fields: Partial<Omit<Tab, "id">>): void;
  /** Appends a tab with a new id (the fields not given as for a new file) and makes it active. */
  addTab(fields: Partial<Omit<Tab, "id">> & Pick<Tab, "name">): Tab;
  /** A new untitled tab, empty (or holding a text, unsaved). */
  newFile(text?: string, dirty?: boolean): void;
  selectTab(id: number): void;
  switchTab(index: number): void;
  cycleTab(step: number): void;
  closeTab(id?: number): Promise<void>;
  setSelection(selection: SelectionInfo, lastCaret?: number): void;

  // The commit path, analysis and colours
  /** A tab's text after an edit (the editor's commit path). */
  editTabText(id: number, text: string, change: EditKind, told?: InputChange | null): void;
  /** Analysis of the active tab's new text, once typing pauses. */
  scheduleAnalysis(text: string): void;
  /** One immediate analysis of a tab, for a change of the installed language packages. */
  analyzeTab(tab: Tab, installed: readonly string[]): void;
  /** A fresh plan of the lines around the view for a text a flow just gave a tab. */
  freshPlan(id: number, key: string, text: string): Promise<RenderPlan | null>;
  /** The colours of the lines around the view after a flow gave a tab a new text. */
  recolour(id: number, key: string, text: string): void;
  /** Whether the language package of a path is installed (a path of no package always is). */
  packInstalled(path: string): boolean;

  /** One settings dialog at a time: none opens over another (nor the palette over one). */
  dialogOpen(): boolean;
}
