// The front end's state and the operations on it. AppFrame creates one controller; views read
// its store and call its operations.
import * as backend from "../bridge/backend";
import { DemoDocument } from "../bridge/demo";
import { convertLocal } from "../bridge/preview";
import { PlainPlan, planText } from "../lib/plan";
import type { RenderPlan, Selection, SelectionInfo } from "../lib/types";
import type { InputChange } from "../editor/textWindow";
import type { EditKind } from "../editor/session";
import { loadWebview, loadWindow, type CloseRequestEvent, type DragDropEvent, type Unlisten } from "../shell";
import { tsDiagnostics } from "../check/client";
import { AnalysisScheduler, type TsCheck } from "./analysis";
import { TabPlans } from "./plans";
import { isInstalled } from "./langpacks";
import { commitText, dropTabState, focusEditor, redo, selectAllOccurrences, undo, viewRequests } from "./editor-seam";
import * as files from "./files";
import * as find from "./find";
import { parseStoredAssist, type AssistSettings } from "../assist/config";
import * as assist from "../assist/flows";
import { CLOSED_EXPLAIN, type AssistEditState, type ExplainState } from "../assist/state";
import { setLanguagePackagesOpen, setPackInstalled } from "../langpacks/flows";
import { openLintSettings } from "../lint/flows";
import type { LintForm } from "../lint/lintSettings";
import {
  KEYS,
  browserStorage,
  readSetting,
  readSettings,
  writeSetting,
  zoomStep,
  type KeyValueStore,
  type Settings,
} from "./settings";
import { createStore, type Store } from "./store";
import { isModified, type Tab } from "./tab";
import { afterNextFrame } from "./frame";

export type DockPanel = "files" | "outline";

export interface AppState {
  tabs: Tab[];
  activeId: number;
  dock: DockPanel | null;
  rootFolder: string | null;
  paletteOpen: boolean;
  convertOpen: boolean;
  langPacksOpen: boolean;
  /** The lint settings panel's form; null while the panel is closed. */
  lintSettings: LintForm | null;
  /** The assistant settings (the API key is kept apart, per server). */
  assist: AssistSettings;
  assistSettingsOpen: boolean;
  explain: ExplainState;
  /** The assistant's edit panel; null while closed. */
  assistEdit: AssistEditState | null;
  settings: Settings;
  toast: string | null;
  cursors: Selection[];
  lastCaret: number;
  selection: SelectionInfo;
  find: find.FindState;
  gotoOpen: boolean;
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

export const TOAST_MS = 1800;
const EMPTY_SELECTION: SelectionInfo = { text: "", start: 0, end: 0 };

const errorText = files.errorText;

export function defaultDeps(): AppDeps {
  return {
    storage: browserStorage(),
    isDesktop: backend.isDesktop,
    askDiscard: backend.askDiscard,
  };
}

/**
 * Empties the record of a closed tab. Views may keep the last record they drew for a while (what
 * React holds of earlier renders, a handler made for it), and a flow that was running for the tab
 * keeps it until it ends and finds the tab gone: none of them then holds the document.
 */
function releaseClosed(tab: Tab): void {
  Object.assign(tab, { text: "", baseline: "", plan: { total_lines: 1, rows: [] }, diagnostics: [], styleDiags: [] });
}

export class AppController {
  readonly store: Store<AppState>;
  readonly deps: AppDeps;
  /** The TypeScript/JavaScript checker's fixes, used by Fix Lint Issues and fixes on save. */
  tsFixer: files.TsFixer = files.TS_FIXES;
  #nextId = 1;
  #nameCounter = 0;
  #quitConfirmed = false;
  #started = false;
  readonly #analysis: AnalysisScheduler;
  readonly #plans: TabPlans;

  constructor(deps: AppDeps = defaultDeps()) {
    this.deps = deps;
    const demo = this.#newTab({
      name: "App.tsx",
      text: planText(DemoDocument.plan),
      plan: DemoDocument.plan,
      language: DemoDocument.language,
      eol: DemoDocument.eol,
      encoding: DemoDocument.encoding,
    });
    this.store = createStore<AppState>({
      tabs: [demo],
      activeId: demo.id,
      dock: "files",
      rootFolder: null,
      paletteOpen: false,
      convertOpen: false,
      langPacksOpen: false,
      lintSettings: null,
      assist: parseStoredAssist(readSetting(deps.storage, KEYS.assist)).settings,
      assistSettingsOpen: false,
      explain: CLOSED_EXPLAIN,
      assistEdit: null,
      settings: readSettings(deps.storage),
      toast: null,
      cursors: [],
      lastCaret: 0,
      selection: EMPTY_SELECTION,
      find: find.INITIAL_FIND,
      gotoOpen: false,
    });
    const tab = (id: number) => this.state.tabs.find((t) => t.id === id);
    this.#plans = new TabPlans({
      tab,
      activeTab: () => this.activeTab(),
      patchTab: (id, fields) => this.patchTab(id, fields),
      desktop: () => this.desktop,
      installed: () => this.state.settings.langpacks,
      view: () => viewRequests(this).get().viewport,
      analysisDue: (id) => this.#analysis.due(id),
    });
    this.#analysis = new AnalysisScheduler(
      {
        activeTab: () => this.activeTab(),
        tab,
        patchTab: (id, fields) => this.patchTab(id, fields),
        desktop: () => this.desktop,
        styleLint: () => this.state.settings.styleLint,
        installed: () => this.state.settings.langpacks,
      },
      deps.tsCheck ?? { diagnostics: tsDiagnostics },
      this.#plans,
    );
    find.watchMatches(this);
    this.#watchView();
  }

  get state(): AppState {
    return this.store.get();
  }

  get desktop(): boolean {
    return this.deps.isDesktop();
  }

  // Tabs

  #newTab(fields: Partial<Tab> & Pick<Tab, "name">): Tab {
    return {
      id: this.#nextId++,
      path: null,
      text: "",
      // A tab made clean holds its baseline; one made modified (a new tab with text) starts
      // from nothing.
      baseline: fields.dirty ? "" : (fields.text ?? ""),
      plan: PlainPlan(""),
      language: "Plain Text",
      eol: "LF",
      encoding: "UTF-8",
      dirty: false,
      readOnly: null,
      ...fields,
    };
  }

  /** The tab whose id is the active id, else the first tab. */
  activeTab(): Tab {
    const { tabs, activeId } = this.state;
    return tabs.find((t) => t.id === activeId) ?? tabs[0];
  }

  patchTab(id: number, fields: Partial<Omit<Tab, "id">>): void {
    this.store.set((s) => ({ tabs: s.tabs.map((t) => (t.id === id ? { ...t, ...fields } : t)) }));
  }

  /**
   * A tab's text after an edit (the editor's commit path): marked modified, its rows moved with
   * the edit. `told`: the change an input in the editor made, when it made this text.
   */
  editTabText(id: number, text: string, change: EditKind, told?: InputChange | null): void {
    const tab = this.state.tabs.find((t) => t.id === id);
    if (tab) {
      const dirty = isModified(tab.baseline, text, change);
      this.#analysis.textChanged(id, tab.text, text, told);
      this.patchTab(id, { text, dirty, plan: this.#plans.planAfter(tab, text, told) });
    }
  }

  /**
   * A fresh plan of the lines around the view for a text a flow just gave a tab (a save, a fix, a
   * format); null when it cannot be had.
   */
  freshPlan(id: number, key: string, text: string): Promise<RenderPlan | null> {
    const tab = this.state.tabs.find((t) => t.id === id);
    const window = tab ? this.#plans.windowOf(tab) : undefined;
    this.#plans.replaced(id);
    return backend.rehighlight(key, text, window).catch(() => null);
  }

  /**
   * After a flow gave a tab a new text (a fix, a format): the colours of the lines around the view,
   * set when they come while the tab still holds that text and no analysis answered first. The
   * text is shown at once, its unchanged lines keeping their colours meanwhile; the text is sent
   * for them once that frame is painted (sending a long text holds the page up).
   */
  recolour(id: number, key: string, text: string): void {
    const shown = this.state.tabs.find((t) => t.id === id)?.plan;
    const holds = () => {
      const now = this.state.tabs.find((t) => t.id === id);
      return !!now && now.text === text && now.plan === shown;
    };
    afterNextFrame(() => {
      if (!holds()) return;
      void this.freshPlan(id, key, text).then((plan) => {
        if (plan && holds()) this.patchTab(id, { plan });
      });
    });
  }

  /**
   * Rows for lines that come into view: asked for when the view or the active tab's plan changes,
   * once the next frame is painted (an edit schedules its analysis after it sets the text, an
   * opened file is shown before its text is sent, and a scroll asks once a frame).
   */
  #watchView(): void {
    let shown: { id: number; plan: RenderPlan } | null = null;
    let due = false;
    const check = () => {
      due = false;
      const t = this.activeTab();
      if (shown && shown.id === t.id && shown.plan === t.plan) return;
      shown = { id: t.id, plan: t.plan };
      this.#plans.viewChanged();
    };
    const later = () => {
      if (!due) afterNextFrame(check);
      due = true;
    };
    this.store.subscribe(later);
    viewRequests(this).subscribe(() => {
      shown = null;
      later();
    });
  }

  #activate(id: number, extra: Partial<AppState> = {}): void {
    const changed = this.activeTab()?.id !== id;
    this.store.set({
      ...extra,
      activeId: id,
      ...(changed ? { selection: EMPTY_SELECTION, cursors: [] } : {}),
    });
  }

  /** A new untitled tab, empty (or holding a text, unsaved). */
  newFile(text = "", dirty = false): void {
    this.#nameCounter += 1;
    this.addTab({ name: `untitled-${this.#nameCounter}.txt`, text, plan: PlainPlan(text), dirty });
  }

  /** Appends a tab with a new id (the fields not given as for a new file) and makes it active. */
  addTab(fields: Partial<Omit<Tab, "id">> & Pick<Tab, "name">): Tab {
    const tab = this.#newTab(fields);
    this.#activate(tab.id, { tabs: [...this.state.tabs, tab] });
    return tab;
  }

  selectTab(id: number): void {
    if (this.state.tabs.some((t) => t.id === id)) this.#activate(id);
  }

  switchTab(index: number): void {
    const tab = this.state.tabs[index];
    if (tab) this.#activate(tab.id);
  }

  cycleTab(step: number): void {
    const { tabs } = this.state;
    if (!tabs.length) return;
    const i = tabs.findIndex((t) => t.id === this.activeTab().id);
    const n = tabs.length;
    this.#activate(tabs[(((i + step) % n) + n) % n].id);
  }

  async closeTab(id?: number): Promise<void> {
    const tab = id === undefined ? this.activeTab() : this.state.tabs.find((t) => t.id === id);
    if (!tab) return;
    if (tab.dirty) {
      let discard: boolean;
      try {
        discard = await this.deps.askDiscard(`"${tab.name}" has unsaved changes. Close without saving?`);
      } catch (e) {
        this.showToast(`Close failed — ${errorText(e)}`);
        return;
      }
      if (!discard) return;
    }
    if (this.desktop) backend.analyzeDrop(tab.id);
    dropTabState(this, tab.id);
    this.#plans.dropTab(tab.id);
    this.#analysis.dropTab(tab.id);
    const wasActive = this.activeTab().id === tab.id;
    const rest = this.state.tabs.filter((t) => t.id !== tab.id);
    if (rest.length === 0) {
      const fresh = this.#newTab({ name: "untitled-1.txt" });
      this.store.set({ tabs: [fresh] });
      this.#activate(fresh.id);
    } else {
      this.store.set({ tabs: rest });
      if (wasActive) this.#activate(rest[rest.length - 1].id);
    }
    releaseClosed(tab);
  }

  toggleDock(panel: DockPanel): void {
    this.store.set((s) => ({ dock: s.dock === panel ? null : panel }));
  }

  // The one commit path for text changes, and analysis

  /** False when the tab is read-only (a toast says so) and the text stays. */
  commitText(text: string, force: boolean): boolean {
    return commitText(this, text, force);
  }

  /** Analysis of the active tab's new text, once typing pauses (analysis.ts). */
  scheduleAnalysis(text: string): void {
    this.#analysis.schedule(text);
  }

  /** One immediate analysis of a tab, for a change of the installed language packages. */
  analyzeTab(tab: Tab, installed: readonly string[]): void {
    this.#analysis.analyzeTab(tab, installed);
  }

  setSelection(selection: SelectionInfo, lastCaret?: number): void {
    this.store.set(lastCaret === undefined ? { selection } : { selection, lastCaret });
  }

  // Toast

  showToast(message: string): void {
    this.store.set({ toast: message });
    setTimeout(() => this.store.set({ toast: null }), TOAST_MS);
  }

  // Settings

  #setSettings(patch: Partial<Settings>): void {
    const settings = { ...this.state.settings, ...patch };
    this.store.set({ settings });
    this.deps.applyToDocument?.(settings);
  }

  setTheme(id: string): void {
    this.#setSettings({ theme: id });
    writeSetting(this.deps.storage, KEYS.theme, id);
  }

  zoomBy(d: number): void {
    this.#setZoom(zoomStep(this.state.settings.zoom, d));
  }

  zoomReset(): void {
    this.#setZoom(1);
  }

  #setZoom(zoom: number): void {
    this.#setSettings({ zoom });
    writeSetting(this.deps.storage, KEYS.zoom, String(zoom));
  }

  #toggle(name: "wrap" | "formatOnSave" | "fixOnSave" | "styleLint", key: string): boolean {
    const on = !this.state.settings[name];
    this.#setSettings({ [name]: on });
    writeSetting(this.deps.storage, key, on ? "1" : "0");
    return on;
  }

  toggleWrap(): void {
    this.#toggle("wrap", KEYS.wrap);
  }

  toggleFormatOnSave(): void {
    this.#toggle("formatOnSave", KEYS.formatOnSave);
  }

  toggleFixOnSave(): void {
    this.#toggle("fixOnSave", KEYS.fixOnSave);
  }

  toggleStyleLint(): void {
    if (!this.#toggle("styleLint", KEYS.styleLint)) {
      this.store.set((s) => ({ tabs: s.tabs.map((t) => ({ ...t, styleDiags: [] })) }));
    }
  }

  setDockWidth(px: number): void {
    this.#setSettings({ dockWidth: px });
    writeSetting(this.deps.storage, KEYS.dockWidth, String(px));
  }

  // Start-up and quitting

  /**
   * Runs the start-up steps once: with the shell, the sample document from the back end and
   * the window listeners. Returns the clean-up that removes the listeners.
   */
  start(): () => void {
    this.deps.applyToDocument?.(this.state.settings);
    writeSetting(this.deps.storage, KEYS.theme, this.state.settings.theme);
    if (this.#started || !this.desktop) return () => {};
    this.#started = true;
    assist.adoptStoredKey(this, readSetting(this.deps.storage, KEYS.assist));
    const demoId = this.activeTab().id;
    backend.coreInfo().then(
      (info) => {
        const text = planText(info.plan);
        this.patchTab(demoId, {
          text,
          baseline: text,
          plan: info.plan,
          language: info.language,
          eol: info.eol,
          encoding: info.encoding,
        });
      },
      () => {},
    );
    const unlisteners: Unlisten[] = [files.keepFileDropsOutOfThePage(window)];
    let stopped = false;
    const keep = (u: Unlisten) => (stopped ? u() : unlisteners.push(u));
    loadWindow()
      .then((m) => m.getCurrentWindow().onCloseRequested((e) => this.onCloseRequested(e)))
      .then(keep, (e) => console.error("close-request listener failed:", e));
    const onDrop = (e: DragDropEvent) => {
      if (e.type === "drop") this.openDropped(e.paths);
    };
    loadWebview()
      .then((m) => m.getCurrentWebview().onDragDropEvent(onDrop))
      .then(keep, (e) => console.error("drag-drop (webview) listener failed:", e));
    loadWindow()
      .then((m) => m.getCurrentWindow().onDragDropEvent(onDrop))
      .then(keep, (e) => console.error("drag-drop (window) listener failed:", e));
    return () => {
      stopped = true;
      this.#started = false;
      this.#analysis.dispose();
      for (const u of unlisteners.splice(0)) u();
    };
  }

  /** The window's close request: asks about unsaved changes before the window goes. */
  onCloseRequested(event: CloseRequestEvent): void {
    if (this.#quitConfirmed) return;
    const dirty = this.state.tabs.filter((t) => t.dirty);
    if (dirty.length === 0) return;
    event.preventDefault();
    const who = dirty.length === 1 ? `"${dirty[0].name}" has` : `${dirty.length} files have`;
    this.deps.askDiscard(`${who} unsaved changes. Quit without saving?`).then(
      (discard) => {
        if (discard) this.#closeWindow();
      },
      // The question could not be asked: nothing is discarded, the window stays.
      (e) => this.showToast(`Quit failed — ${errorText(e)}`),
    );
  }

  /** File ▸ Quit: a close request of the page's own, asking exactly as closing the window does. */
  quit(): void {
    if (!this.desktop) return;
    let kept = false;
    this.onCloseRequested({
      preventDefault: () => {
        kept = true;
      },
      get defaultPrevented() {
        return kept;
      },
    });
    if (!kept) this.#closeWindow();
  }

  /** The window goes for good (the program ends with it); no further close request asks. */
  #closeWindow(): void {
    this.#quitConfirmed = true;
    loadWindow()
      .then((m) => m.getCurrentWindow().destroy())
      .catch((e) => {
        this.#quitConfirmed = false;
        this.showToast(`Quit failed — ${errorText(e)}`);
      });
  }

  /** Files dropped on the window. */
  openDropped(paths: string[]): void {
    files.openDropped(this, paths);
  }

  /** Whether the language package of a path is installed (a path of no package always is). */
  packInstalled(path: string): boolean {
    return isInstalled(path, this.state.settings.langpacks);
  }

  // Commands that reach the back end, with their preview-mode behaviour

  /** Format Document of the active tab. */
  format(): Promise<void> {
    return files.formatDocument(this);
  }

  /** A conversion from the Convert menu: the selection or the whole text, replaced at once. */
  async quickConvert(op: string): Promise<void> {
    const tab = this.activeTab();
    const sel = this.state.selection;
    const input = sel.text !== "" ? sel.text : tab.text;
    let out: string;
    try {
      out = this.desktop ? await backend.convert(op, input) : await convertLocal(op, input);
    } catch (e) {
      this.showToast(`Convert failed — ${errorText(e)}`);
      return;
    }
    const next = sel.text !== "" ? tab.text.slice(0, sel.start) + out + tab.text.slice(sel.end) : out;
    if (files.applyToTab(this, tab.id, tab.text, next, "Conversion")) this.showToast("Replaced");
  }

  fixLints(): Promise<void> {
    return files.fixLints(this);
  }

  /** One settings dialog at a time: none opens over another (nor the palette over one). */
  dialogOpen(): boolean {
    const s = this.state;
    return s.lintSettings !== null || s.langPacksOpen || s.assistSettingsOpen;
  }

  openLintSettings(): void {
    if (!this.dialogOpen()) void openLintSettings(this);
  }

  explain(): void {
    assist.explain(this);
  }

  startEdit(kind: "fix" | "edit"): void {
    assist.startEdit(this, kind);
  }

  openAssistSettings(): void {
    if (!this.dialogOpen()) assist.setAssistSettingsOpen(this, true);
  }

  setPackInstalled(id: string, on: boolean): void {
    setPackInstalled(this, id, on);
  }

  /** True while a panel or box over the editor is open: the editor then shows no selection bubble. */
  bubbleSuppressed(): boolean {
    const s = this.state;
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

  setConvertOpen(open: boolean): void {
    this.store.set({ convertOpen: open });
  }

  // Editor commands: the editor fills these in.
  doUndo(): void {
    undo(this);
  }
  doRedo(): void {
    redo(this);
  }
  openFind(withReplace: boolean): void {
    find.openFind(this, withReplace);
  }
  findNext(): void {
    find.findNext(this);
  }
  findPrev(): void {
    find.findPrev(this);
  }
  selectAllOccurrences(): void {
    selectAllOccurrences(this);
  }
  openGoto(): void {
    find.openGoto(this);
  }
  /** Caret to the start of a line (from 0) and the line into view; serves go to line and the outline. */
  jumpToLine(line: number): void {
    find.jumpToLine(this, line);
  }
  openLanguagePackages(): void {
    if (!this.dialogOpen()) setLanguagePackagesOpen(this, true);
  }

  togglePalette(): void {
    if (this.state.paletteOpen) this.closePalette();
    else if (!this.dialogOpen()) this.store.set({ paletteOpen: true });
  }

  /** Closes the palette; the editor gets the focus back. */
  closePalette(): void {
    this.store.set({ paletteOpen: false });
    focusEditor(this);
  }

  // File flows (nothing in preview mode).
  openFile(): void {
    void files.openFile(this);
  }
  openFolder(): void {
    void files.openFolder(this);
  }
  openPath(path: string): Promise<void> {
    return files.openPath(this, path);
  }
  save(): void {
    void files.save(this);
  }
  saveAs(): void {
    void files.saveAs(this);
  }
}
