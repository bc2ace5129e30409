// The composition root of the front end: it creates the window's store (window/state.ts composes
// the state from the features' slices), owns the tabs, the commit path and analysis, and wires
// the features together. Features see it only as an AppStore (store/appStore.ts) and never import it;
// AppFrame creates one controller, and the command table (commands.ts) calls the features.
import * as backend from "../bridge/backend";
import { DemoDocument } from "../bridge/demo";
import { errorText } from "../lib/errorText";
import { PlainPlan, planText } from "../lib/plan";
import type { RenderPlan, SelectionInfo } from "../lib/types";
import type { InputChange } from "../editor/textWindow";
import type { EditKind } from "../editor/session";
import { loadWebview, loadWindow, type DragDropEvent, type Unlisten } from "../shell";
import { tsDiagnostics } from "../check/client";
import { adoptStoredKey } from "../assist/flows";
import { AnalysisScheduler } from "../analysis/analysis";
import type { AppDeps, AppStore, TsFixer } from "../store/appStore";
import { TabPlans } from "../analysis/plans";
import { isInstalled } from "../model/langpacks";
import { onCloseRequested } from "../files/quitting";
import { dropTabState, viewRequests } from "../store/editor-seam";
import * as files from "../files/files";
import { watchMatches } from "../find/find";
import { KEYS, browserStorage, readSetting, writeSetting } from "../model/settings";
import { EMPTY_SELECTION, dialogOpen, initialState, type AppState } from "../window/state";
import { createStore, type Store } from "../store/store";
import { isModified, type Tab } from "../model/tab";
import { afterNextFrame } from "../lib/frame";

export const TOAST_MS = 1800;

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

export class AppController implements AppStore<AppState> {
  readonly store: Store<AppState>;
  readonly deps: AppDeps;
  /** The TypeScript/JavaScript checker's fixes, used by Fix Lint Issues and fixes on save. */
  tsFixer: TsFixer = files.TS_FIXES;
  #nextId = 1;
  #nameCounter = 0;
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
    this.store = createStore<AppState>(initialState(deps, demo));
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
    watchMatches(this);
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

  // The one commit path for text changes, and analysis

  /** Analysis of the active tab's new text, once typing pauses (analysis/analysis.ts). */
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

  // Start-up

  /**
   * Runs the start-up steps once: with the shell, the sample document from the back end and
   * the window listeners. Returns the clean-up that removes the listeners.
   */
  start(): () => void {
    this.deps.applyToDocument?.(this.state.settings);
    writeSetting(this.deps.storage, KEYS.theme, this.state.settings.theme);
    if (this.#started || !this.desktop) return () => {};
    this.#started = true;
    adoptStoredKey(this, readSetting(this.deps.storage, KEYS.assist));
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
      .then((m) => m.getCurrentWindow().onCloseRequested((e) => onCloseRequested(this, e)))
      .then(keep, (e) => console.error("close-request listener failed:", e));
    const onDrop = (e: DragDropEvent) => {
      if (e.type === "drop") files.openDropped(this, e.paths);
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

  /** Whether the language package of a path is installed (a path of no package always is). */
  packInstalled(path: string): boolean {
    return isInstalled(path, this.state.settings.langpacks);
  }

  /** One settings dialog at a time: none opens over another (nor the palette over one). */
  dialogOpen(): boolean {
    return dialogOpen(this.state);
  }
}
