// How documents enter and leave the page: opening files (dialog, file tree, drops), choosing a
// folder, saving (with fixes and formatting on save), Format Document and Fix Lint Issues.
//
// Every flow works on the tab that was active when it started. A result computed for a tab is
// applied to that tab, and only while its text is still the text the result was computed from;
// otherwise it is dropped with a toast, so a late answer never overwrites newer typing.
import * as backend from "../bridge/backend";
import { tsFix } from "../check/client";
import { tsLanguageOf } from "../check/language";
import { formatLocal } from "../bridge/preview";
import { errorText } from "../lib/errorText";
import { PlainPlan, baseName, tabKey } from "../lib/plan";
import type { FixLintsResult } from "../lib/types";
import type { AppStore, TsFixer } from "../store/appStore";
import { commitTextTo } from "../store/editor-seam";
import { isModified, saveRefusal, type Tab } from "../model/tab";

const plural = (n: number) => (n === 1 ? "" : "s");

function tabById(app: AppStore, id: number): Tab | undefined {
  return app.state.tabs.find((t) => t.id === id);
}

/** TypeScript and JavaScript get the checker's fixes, from its worker. */
export const TS_FIXES: TsFixer = {
  languageOf: tsLanguageOf,
  fix: tsFix,
};

/**
 * Applies a whole-text result to the tab it was computed for, as an undo step of its own. The
 * result is dropped (false) when the tab is gone, or with a toast when its text is no longer
 * `before` or the tab is read-only.
 */
export function applyToTab(app: AppStore, tabId: number, before: string, text: string, what: string): boolean {
  const tab = tabById(app, tabId);
  if (!tab) return false;
  if (tab.text !== before) {
    app.showToast(`${what} not applied — ${tab.name} changed meanwhile`);
    return false;
  }
  return commitTextTo(app, tabId, before, text, true);
}

// Opening

/** A path from a dialog; null when cancelled, or (with a toast) when the dialog failed. */
async function askPath(app: AppStore, dialog: () => Promise<string | null>, what: string): Promise<string | null> {
  try {
    return await dialog();
  } catch (e) {
    app.showToast(`${what} failed — ${errorText(e)}`);
    return null;
  }
}

export async function openFile(app: AppStore): Promise<void> {
  if (!app.desktop) return;
  const path = await askPath(app, backend.pickOpenFile, "Open");
  if (path !== null) await openPath(app, path);
}

/** Opens a path in a new tab, or selects the tab that already holds it. */
export async function openPath(app: AppStore, path: string): Promise<void> {
  const open = app.state.tabs.find((t) => t.path === path);
  if (open) {
    app.selectTab(open.id);
    return;
  }
  let doc;
  try {
    doc = await backend.openedAsSent(path);
  } catch (e) {
    app.showToast(`Open failed — ${errorText(e)}`);
    return;
  }
  // Opened twice at once (a double click, two drops): the first answer made the tab.
  const meanwhile = app.state.tabs.find((t) => t.path === doc.path);
  if (meanwhile) {
    app.selectTab(meanwhile.id);
    return;
  }
  app.addTab({
    path: doc.path,
    name: baseName(doc.path),
    text: doc.text,
    baseline: doc.text,
    // The rows of the first screen; the others are asked for as they come into view.
    plan: app.packInstalled(doc.path) ? doc.plan : { total_lines: doc.plan.total_lines, rows: [] },
    limited: doc.limited,
    language: doc.language,
    eol: doc.eol,
    encoding: doc.encoding,
    // A file that is not UTF-8 shows with replacement characters: that text is not the file.
    readOnly: doc.readOnly ?? null,
  });
}

export async function openFolder(app: AppStore): Promise<void> {
  if (!app.desktop) return;
  const path = await askPath(app, backend.pickFolder, "Open");
  if (path !== null) app.store.set({ rootFolder: path, dock: "files" });
}

// Drops

export const DROP_GATE_MS = 150;
const lastDrop = new WeakMap<AppStore, number>();

/**
 * Files dropped on the window. One drop reaches both the window's and the web view's listener,
 * so a list that follows an accepted one within 150 ms is ignored.
 */
export function openDropped(app: AppStore, paths: string[]): void {
  if (!app.desktop || paths.length === 0) return;
  const now = Date.now();
  if (now - (lastDrop.get(app) ?? 0) < DROP_GATE_MS) return;
  lastDrop.set(app, now);
  for (const p of paths) void openPath(app, p);
  app.showToast(paths.length === 1 ? `Opening ${baseName(paths[0])}` : `Opening ${paths.length} files`);
}

/**
 * Files dragged onto the window are opened by the drop listeners; the page itself must not take
 * them (a text area would insert their addresses as text). Returns the clean-up.
 */
export function keepFileDropsOutOfThePage(target: Window): () => void {
  const refuse = (e: DragEvent) => {
    const types = e.dataTransfer?.types ?? [];
    if (!Array.from(types).some((t) => t === "Files" || t === "text/uri-list")) return;
    e.preventDefault();
    if (e.type === "dragover" && e.dataTransfer) e.dataTransfer.dropEffect = "copy";
  };
  target.addEventListener("dragover", refuse, true);
  target.addEventListener("drop", refuse, true);
  return () => {
    target.removeEventListener("dragover", refuse, true);
    target.removeEventListener("drop", refuse, true);
  };
}

// Saving

const pickSaveTarget = (app: AppStore, tab: Tab) => askPath(app, () => backend.pickSavePath(tab.name), "Save");

export async function save(app: AppStore): Promise<void> {
  if (!app.desktop) return;
  const tab = app.activeTab();
  if (tab.readOnly !== null && tab.path !== null) {
    app.showToast(saveRefusal(tab));
    return;
  }
  const target = tab.path ?? (await pickSaveTarget(app, tab));
  if (target !== null) await saveToPath(app, tab.id, target);
}

export async function saveAs(app: AppStore): Promise<void> {
  if (!app.desktop) return;
  const tab = app.activeTab();
  const target = await pickSaveTarget(app, tab);
  if (target !== null) await saveToPath(app, tab.id, target);
}

/**
 * The save steps for one tab: fixes on save, formatting on save, writing with the tab's line
 * endings (asking first when the file changed on disk), highlighting of the written text. The
 * tab is marked clean only when its text is still the text that was written; a save overtaken by
 * another save of the same path writes only a text that is still the tab's.
 *
 * Nothing is written over a file that opened read-only, and nothing at all when the text to
 * write is the text the file was opened or last saved with (the file keeps its bytes, mixed line
 * endings included); a read-only tab saved to another path writes its text as shown, without
 * fixes or formatting.
 */
export async function saveToPath(app: AppStore, tabId: number, target: string): Promise<void> {
  const tab = tabById(app, tabId);
  if (!tab) return;
  const sameFile = target === tab.path;
  if (tab.readOnly !== null && sameFile) {
    app.showToast(saveRefusal(tab));
    return;
  }
  const key = tabKey(tab);
  const { fixOnSave, formatOnSave } = app.state.settings;
  const editable = tab.readOnly === null;
  const writesBefore = writesSent(app, target);
  let text = tab.text;
  // The record of a tab closed meanwhile is emptied: the baseline as the save began stands for it.
  const baselineAtStart = tab.baseline;

  if (fixOnSave && editable) {
    try {
      const r = await computeFixes(app, tab, text);
      if (r && r.applied > 0) {
        if (saveTakes(app, tabId, text, r.text, "Lint fixes")) {
          text = r.text;
          app.showToast(`Fixed ${r.applied} lint issue${plural(r.applied)} on save`);
        }
      } else if (r && r.syntaxErrorLine !== null) {
        app.showToast(`Saved without lint fixes — syntax error on line ${r.syntaxErrorLine + 1}`);
      }
    } catch (e) {
      app.showToast(`Fix on save failed — ${errorText(e)}`);
    }
  }

  if (formatOnSave && editable) {
    try {
      const f = await backend.formatDocument(key, text);
      if (f.changed && saveTakes(app, tabId, text, f.text, "Formatting")) text = f.text;
    } catch (e) {
      app.showToast(`Format on save failed — ${errorText(e)}`);
    }
  }

  // The file already holds this text (as last opened or saved, also by a save that ran
  // meanwhile): nothing to write.
  const baseline = tabById(app, tabId)?.baseline ?? baselineAtStart;
  if (sameFile && !isModified(baseline, text, "command")) {
    const now = tabById(app, tabId);
    if (now && now.text === text && now.dirty) app.patchTab(tabId, { dirty: false });
    return;
  }

  // While this save waited (a formatter can take long), another save may have written the file.
  // A text that is no longer the tab's then stays unwritten: it would put an older text over a
  // newer one, and that save may already have marked the tab clean.
  if (writesSent(app, target) !== writesBefore && tabById(app, tabId)?.text !== text) return;
  countWrite(app, target);
  if (!(await writeAsked(app, target, text, tab.eol))) return;

  const plan = await app.freshPlan(tabId, target, text);
  const now = tabById(app, tabId);
  if (!now) return;
  const unchanged = now.text === text;
  app.patchTab(tabId, {
    path: target,
    name: baseName(target),
    // The file now holds exactly this text.
    baseline: text,
    readOnly: null,
    dirty: !unchanged,
    // A plan of the written text fits the tab only while it still holds that text.
    ...(unchanged && plan ? { plan } : {}),
  });
}

/**
 * Writes a text to a path. When the file changed on disk since it was read or written, the
 * user is asked first; "Overwrite" writes over the state they were shown, and a file that
 * changed again meanwhile is asked about again. True when written; false (with a toast for a
 * failure) when not.
 */
async function writeAsked(app: AppStore, target: string, text: string, eol: string): Promise<boolean> {
  let overwrite: string | undefined;
  for (;;) {
    let r;
    try {
      r = await backend.writeFile(target, text, eol, overwrite);
    } catch (e) {
      app.showToast(`Save failed — ${errorText(e)}`);
      return false;
    }
    if (r === null) return true;
    let yes: boolean;
    try {
      yes = await backend.askOverwrite(baseName(target));
    } catch (e) {
      app.showToast(`Save failed — ${errorText(e)}`);
      return false;
    }
    if (!yes) return false;
    overwrite = r.stamp;
  }
}

/**
 * Whether a save goes on with a step's result: applied to its tab, or written all the same when
 * the tab was closed meanwhile. A tab whose text changed meanwhile keeps its text, and the save
 * goes on with the text it had.
 */
function saveTakes(app: AppStore, tabId: number, before: string, text: string, what: string): boolean {
  return !tabById(app, tabId) || applyToTab(app, tabId, before, text, what);
}

/** Per window, how many writes each path has been sent (the back end writes in the order sent). */
const writeCounts = new WeakMap<AppStore, Map<string, number>>();

function writesSent(app: AppStore, target: string): number {
  return writeCounts.get(app)?.get(target) ?? 0;
}

function countWrite(app: AppStore, target: string): void {
  const counts = writeCounts.get(app) ?? new Map<string, number>();
  counts.set(target, (counts.get(target) ?? 0) + 1);
  writeCounts.set(app, counts);
}

// Fixes and formatting

/**
 * The lint fixes of a text: the front end's own TypeScript/JavaScript fix first, then the back
 * end's; other languages only the back end's (none in preview mode).
 */
export async function computeFixes(app: AppStore, tab: Tab, text: string): Promise<FixLintsResult | null> {
  const key = tabKey(tab);
  const language = app.tsFixer.languageOf(key);
  const a = language === null ? null : await app.tsFixer.fix(language, text).catch(() => null);
  if (a === null) return app.desktop ? backend.fixLints(key, text) : null;
  if (!app.desktop || a.syntaxErrorLine !== null) return a;
  const b = await backend.fixLints(key, a.text).catch(() => null);
  if (!b || b.applied === 0) return a;
  return { text: b.text, applied: a.applied + b.applied, syntaxErrorLine: null };
}

/** Fix Lint Issues, for the active tab. */
export async function fixLints(app: AppStore): Promise<void> {
  const tab = app.activeTab();
  const key = tabKey(tab);
  if (!app.desktop && app.tsFixer.languageOf(key) === null) {
    app.showToast("Fix Lint Issues needs the desktop app");
    return;
  }
  try {
    const r = await computeFixes(app, tab, tab.text);
    if (!r) {
      app.showToast(`No lint fixer for ${tab.language}`);
      return;
    }
    if (r.applied === 0) {
      app.showToast(
        r.syntaxErrorLine !== null
          ? `Can't auto-fix — syntax error on line ${r.syntaxErrorLine + 1}`
          : "No fixable lint issues",
      );
      return;
    }
    if (!applyToTab(app, tab.id, tab.text, r.text, "Lint fixes")) return;
    if (app.desktop) app.recolour(tab.id, key, r.text);
    app.showToast(`Fixed ${r.applied} lint issue${plural(r.applied)}`);
  } catch (e) {
    app.showToast(`Fix lints failed — ${errorText(e)}`);
  }
}

/** Format Document, for the active tab. */
export async function formatDocument(app: AppStore): Promise<void> {
  const tab = app.activeTab();
  if (!app.desktop) {
    let r;
    try {
      r = formatLocal(tab.language, tab.text);
    } catch (e) {
      app.showToast(`Format failed — ${errorText(e)}`);
      return;
    }
    if (r.text === tab.text) {
      app.showToast(`Already formatted (${r.formatter})`);
      return;
    }
    if (!commitTextTo(app, tab.id, tab.text, r.text, true)) return;
    app.patchTab(tab.id, { plan: PlainPlan(r.text) });
    app.showToast(`Formatted with ${r.formatter} (preview)`);
    return;
  }
  const key = tabKey(tab);
  try {
    const f = await backend.formatDocument(key, tab.text);
    if (!f.changed) {
      app.showToast(`Already formatted (${f.formatter})`);
      return;
    }
    if (!applyToTab(app, tab.id, tab.text, f.text, "Formatting")) return;
    app.recolour(tab.id, key, f.text);
    app.showToast(`Formatted with ${f.formatter}`);
  } catch (e) {
    app.showToast(`Format failed — ${errorText(e)}`);
  }
}
