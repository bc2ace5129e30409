// The assistant's flows over the application state: explain into the popover, fix or edit
// into the edit panel, apply, and the settings with the API key per server.
//
// Each panel owns the id of its running request: it cancels only that one, and events of a
// request it no longer owns (closed, stopped, replaced by a retry) are ignored.
import type { AppStore, CoreState } from "../store/appStore";
import { commitTextTo } from "../store/editor-seam";
import { KEYS, writeSetting } from "../model/settings";
import { scopeLabel } from "../lib/scope";
import { shell } from "../shell";
import { AssistClient, type AssistRequestFields } from "./client";
import { originOf, parseStoredAssist, storedAssistText, type AssistSettings } from "./config";
import { ApiKeys } from "./apiKeys";
import { extractCode, extractStreamedCode } from "./text";
import { CLOSED_EXPLAIN, type AssistEditState, type AssistSlice, type EditKind, type ExplainState } from "./state";

export const NEEDS_DESKTOP = "AI Assist needs the desktop app";

/** Where an edit's result goes: the tab and range it was asked for, and the text it started from. */
interface EditTarget {
  tabId: number;
  start: number;
  end: number;
  whole: boolean;
  original: string;
}

type App = AppStore<CoreState & AssistSlice>;

interface Runtime {
  keys: ApiKeys;
  client: AssistClient;
  explainId: number;
  editId: number;
  target: EditTarget | null;
  /** A key found in the stored settings and not yet moved into the keyring, with its origin. */
  legacy: { origin: string; key: string } | null;
}

const runtimes = new WeakMap<App, Runtime>();

function runtime(app: App): Runtime {
  let rt = runtimes.get(app);
  if (!rt) {
    const keys = new ApiKeys(app.desktop ? (shell()?.secrets ?? null) : null);
    rt = { keys, client: new AssistClient(keys), explainId: 0, editId: 0, target: null, legacy: null };
    runtimes.set(app, rt);
  }
  return rt;
}

/** The API keys of this page (per server origin). */
export function apiKeys(app: App): ApiKeys {
  return runtime(app).keys;
}

/**
 * Start-up: a key found in the stored settings (older versions kept it there) is used for the
 * stored server and moved into the keyring; once the keyring has it, it leaves local storage.
 */
export function adoptStoredKey(app: App, storedText: string | null): void {
  const { settings, legacyKey } = parseStoredAssist(storedText);
  if (legacyKey === null) return;
  const rt = runtime(app);
  const origin = originOf(settings.base_url);
  rt.legacy = { origin, key: legacyKey };
  void rt.keys.adoptStored(origin, legacyKey).then((moved) => {
    if (!moved || rt.legacy?.key !== legacyKey) return;
    rt.legacy = null;
    removeStoredKey(app);
  });
}

/** Rewrites the stored settings without their "api_key" member (other members kept). */
function removeStoredKey(app: App): void {
  const storage = app.deps.storage;
  if (!storage) return;
  let text: string | null = null;
  try {
    text = storage.getItem(KEYS.assist);
  } catch {
    return;
  }
  if (text === null) return;
  try {
    const obj: unknown = JSON.parse(text);
    if (obj === null || typeof obj !== "object" || Array.isArray(obj) || !("api_key" in obj)) return;
    const { api_key: _dropped, ...rest } = obj as Record<string, unknown>;
    writeSetting(storage, KEYS.assist, JSON.stringify(rest));
  } catch {
    // not ours to repair
  }
}

type Slot = "explainId" | "editId";

/**
 * Starts a request for the panel whose slot then holds its id. The handlers run only while the
 * panel still owns the request; done and error end the ownership.
 */
function startOwned(
  app: App,
  slot: Slot,
  fields: Omit<AssistRequestFields, "settings">,
  on: { delta(text: string): void; done(text: string): void; error(message: string): void },
): void {
  const rt = runtime(app);
  release(rt, slot);
  const mine = () => rt[slot] === id;
  const id = rt.client.start(
    { ...fields, settings: app.state.assist },
    {
      onDelta: (t) => mine() && on.delta(t),
      onDone: (t) => {
        if (!mine()) return;
        rt[slot] = 0;
        on.done(t);
      },
      onError: (m) => {
        if (!mine()) return;
        rt[slot] = 0;
        on.error(m);
      },
    },
  );
  rt[slot] = id;
}

/** The panel lets go of its request, cancelling it when it still runs. */
function release(rt: Runtime, slot: Slot): void {
  rt.client.cancel(rt[slot]);
  rt[slot] = 0;
}

// ---- explain -----------------------------------------------------------------------------

function patchExplain(app: App, patch: Partial<ExplainState> | ((e: ExplainState) => Partial<ExplainState>)): void {
  app.store.set((s) => ({ explain: { ...s.explain, ...(typeof patch === "function" ? patch(s.explain) : patch) } }));
}

export function explain(app: App): void {
  if (!app.desktop) {
    app.showToast(NEEDS_DESKTOP);
    return;
  }
  const tab = app.activeTab();
  const sel = app.state.selection.text;
  const code = sel !== "" ? sel : tab.text;
  if (code.trim() === "") {
    app.showToast("Nothing to explain");
    return;
  }
  app.store.set({
    explain: {
      open: true,
      title: sel !== "" ? "Explain selection" : "Explain document",
      status: "streaming",
      text: "",
    },
  });
  startOwned(
    app,
    "explainId",
    { kind: "explain", language: tab.language, code },
    {
      delta: (t) => patchExplain(app, (e) => ({ text: e.text + t })),
      done: (t) => patchExplain(app, { status: "done", text: t }),
      error: (m) => patchExplain(app, { status: "error", text: m }),
    },
  );
}

/** "Stop": the request ends, the text stays. */
export function stopExplain(app: App): void {
  release(runtime(app), "explainId");
  patchExplain(app, { status: "done" });
}

/** "✕" and Escape. */
export function closeExplain(app: App): void {
  release(runtime(app), "explainId");
  app.store.set({ explain: CLOSED_EXPLAIN });
}

// ---- fix and edit ------------------------------------------------------------------------

function patchEdit(
  app: App,
  patch: Partial<AssistEditState> | ((e: AssistEditState) => Partial<AssistEditState>),
): void {
  app.store.set((s) =>
    s.assistEdit
      ? { assistEdit: { ...s.assistEdit, ...(typeof patch === "function" ? patch(s.assistEdit) : patch) } }
      : {},
  );
}

export function startEdit(app: App, kind: EditKind): void {
  if (!app.desktop) {
    app.showToast(NEEDS_DESKTOP);
    return;
  }
  const tab = app.activeTab();
  const sel = app.state.selection;
  const original = sel.text !== "" ? sel.text : tab.text;
  if (original.trim() === "") {
    app.showToast("Nothing to edit");
    return;
  }
  const rt = runtime(app);
  release(rt, "editId");
  rt.target =
    sel.text !== ""
      ? { tabId: tab.id, start: sel.start, end: sel.end, whole: false, original }
      : { tabId: tab.id, start: 0, end: tab.text.length, whole: true, original };
  app.store.set({
    assistEdit: {
      kind,
      phase: kind === "fix" ? "streaming" : "prompt",
      instruction: "",
      scopeLabel: scopeLabel(sel.text),
      original,
      stream: "",
      proposed: "",
      error: "",
    },
  });
  if (kind === "fix") requestEdit(app, "");
}

/** The marks of a tab as a fix request's context: "Line {n}: {message}", one a line. */
export function marksContext(app: App, tabId: number): string {
  const tab = app.state.tabs.find((t) => t.id === tabId) ?? app.activeTab();
  return [...(tab.diagnostics ?? []), ...(tab.styleDiags ?? [])]
    .map((d) => `Line ${d.line + 1}: ${d.message}`)
    .join("\n");
}

export function setInstruction(app: App, instruction: string): void {
  patchEdit(app, { instruction });
}

/** Starts (or starts again) the panel's request with an instruction. */
export function requestEdit(app: App, instruction: string): void {
  const st = app.state.assistEdit;
  const rt = runtime(app);
  if (!st || !rt.target) return;
  const target = rt.target;
  const tab = app.state.tabs.find((t) => t.id === target.tabId) ?? app.activeTab();
  patchEdit(app, { phase: "streaming", instruction, stream: "", proposed: "", error: "" });
  startOwned(
    app,
    "editId",
    {
      kind: st.kind,
      language: tab.language,
      code: st.original,
      context: st.kind === "fix" ? marksContext(app, target.tabId) : "",
      instruction,
    },
    {
      delta: (t) => patchEdit(app, (e) => ({ stream: e.stream + t })),
      done: (t) => patchEdit(app, { phase: "diff", proposed: extractCode(t) }),
      error: (m) => patchEdit(app, { phase: "error", error: m }),
    },
  );
}

/** "Stop": the request ends and what streamed so far becomes the proposal. */
export function stopEdit(app: App): void {
  release(runtime(app), "editId");
  patchEdit(app, (e) => ({ phase: "diff", proposed: extractStreamedCode(e.stream) }));
}

/** "✕", Escape and "Discard". */
export function closeEdit(app: App): void {
  const rt = runtime(app);
  release(rt, "editId");
  rt.target = null;
  app.store.set({ assistEdit: null });
}

/**
 * "Apply": the proposal replaces the range it was asked for in the tab it was asked for. When
 * that text changed meanwhile nothing is overwritten: the panel stays and the user is told.
 */
export function applyEdit(app: App): void {
  const st = app.state.assistEdit;
  const target = runtime(app).target;
  if (!st || st.phase !== "diff" || !target) return;
  const tab = app.state.tabs.find((t) => t.id === target.tabId);
  if (!tab) {
    app.showToast("Not applied — the tab was closed");
    return;
  }
  const now = target.whole ? tab.text : tab.text.slice(target.start, target.end);
  if (now !== target.original) {
    app.showToast("Not applied — the text changed since the request");
    return;
  }
  const next = target.whole ? st.proposed : tab.text.slice(0, target.start) + st.proposed + tab.text.slice(target.end);
  if (!commitTextTo(app, tab.id, tab.text, next, true)) return;
  closeEdit(app);
  app.showToast("Applied");
}

// ---- settings ----------------------------------------------------------------------------

export function setAssistSettingsOpen(app: App, open: boolean): void {
  app.store.set({ assistSettingsOpen: open });
}

/** Assist ▸ AI Assist Settings…: not over another dialog. */
export function openAssistSettings(app: App): void {
  if (!app.dialogOpen()) setAssistSettingsOpen(app, true);
}

/**
 * "Save" of the settings panel: the settings are stored (never a key), and each key typed in
 * the panel goes to its server's entry in the keyring; a key the keyring could not take stays
 * in memory for the session and the user is told.
 */
export async function saveAssistSettings(
  app: App,
  settings: AssistSettings,
  typedKeys: Map<string, string>,
): Promise<void> {
  const rt = runtime(app);
  app.store.set({ assist: settings, assistSettingsOpen: false });
  const legacy =
    rt.legacy && rt.legacy.origin === originOf(settings.base_url) && !typedKeys.has(rt.legacy.origin)
      ? rt.legacy
      : null;
  writeSetting(
    app.deps.storage,
    KEYS.assist,
    legacy
      ? JSON.stringify({ ...JSON.parse(storedAssistText(settings)), api_key: legacy.key })
      : storedAssistText(settings),
  );
  if (!legacy) rt.legacy = null;
  let notStored = false;
  let notRemoved = false;
  for (const [origin, key] of typedKeys) {
    if (rt.keys.known(origin) === key) continue;
    if (!(await rt.keys.save(origin, key))) {
      if (key === "") notRemoved = true;
      else notStored = true;
    }
  }
  if (notStored) app.showToast("API key not stored — no system keyring; kept until Vorpane closes");
  else if (notRemoved) app.showToast("API key not removed from the system keyring");
}
