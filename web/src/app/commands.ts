// Every user action that is not plain typing, as one table: the menus list it by category, the
// palette scores its titles, and the window's key rules (bindings.ts) name its ids. Shortcut labels
// come from those key rules. Each entry runs one of the window's operations, which call the
// features themselves.
import * as assist from "../assist/flows";
import { quickConvert, setConvertOpen } from "../convert/flows";
import { openLanguagePackages } from "../langpacks/flows";
import { openLintSettings } from "../lint/flows";
import type { DockPanel } from "../store/appStore";
import { keyAction, shortcutOf, type KeyLike, type KeyMatch } from "./bindings";
import { focusEditor, redo, selectAllOccurrences, undo } from "../store/editor-seam";
import * as files from "../files/files";
import * as find from "../find/find";
import { togglePalette } from "../palette/palette";
import * as prefs from "../store/preferences";
import { quit } from "../files/quitting";
import type { App, AppState } from "../window/state";

export const CATEGORIES = ["File", "Edit", "View", "Format", "Convert", "Assist"] as const;
export type Category = (typeof CATEGORIES)[number];

export interface Command {
  id: string;
  title: string;
  category: Category;
  shortcut?: string;
  enabled: boolean;
  run: () => void;
}

const onOff = (v: boolean) => (v ? "On" : "Off");

/** The window's operations that commands and window actions run, by name. */
export interface WindowOps {
  newFile(): void;
  openFile(): void;
  openFolder(): void;
  save(): void;
  saveAs(): void;
  closeTab(): void;
  quit(): void;
  doUndo(): void;
  doRedo(): void;
  openFind(withReplace: boolean): void;
  selectAllOccurrences(): void;
  openGoto(): void;
  toggleWrap(): void;
  zoomBy(d: number): void;
  zoomReset(): void;
  toggleDock(panel: DockPanel): void;
  openLanguagePackages(): void;
  format(): void;
  toggleFormatOnSave(): void;
  fixLints(): void;
  toggleFixOnSave(): void;
  toggleStyleLint(): void;
  openLintSettings(): void;
  setConvertOpen(open: boolean): void;
  quickConvert(op: string): void;
  explain(): void;
  startEdit(kind: "fix" | "edit"): void;
  openAssistSettings(): void;
  togglePalette(): void;
  cycleTab(step: number): void;
  switchTab(index: number): void;
  findNext(): void;
  findPrev(): void;
}

function createOps(app: App): WindowOps {
  return {
    newFile: () => app.newFile(),
    openFile: () => void files.openFile(app),
    openFolder: () => void files.openFolder(app),
    save: () => void files.save(app),
    saveAs: () => void files.saveAs(app),
    closeTab: () => void app.closeTab(),
    quit: () => quit(app),
    doUndo: () => undo(app),
    doRedo: () => redo(app),
    openFind: (withReplace) => find.openFind(app, withReplace),
    selectAllOccurrences: () => selectAllOccurrences(app),
    openGoto: () => find.openGoto(app),
    toggleWrap: () => prefs.toggleWrap(app),
    zoomBy: (d) => prefs.zoomBy(app, d),
    zoomReset: () => prefs.zoomReset(app),
    toggleDock: (panel) => prefs.toggleDock(app, panel),
    openLanguagePackages: () => openLanguagePackages(app),
    format: () => void files.formatDocument(app),
    toggleFormatOnSave: () => prefs.toggleFormatOnSave(app),
    fixLints: () => void files.fixLints(app),
    toggleFixOnSave: () => prefs.toggleFixOnSave(app),
    toggleStyleLint: () => prefs.toggleStyleLint(app),
    openLintSettings: () => void openLintSettings(app),
    setConvertOpen: (open) => setConvertOpen(app, open),
    quickConvert: (op) => void quickConvert(app, op),
    explain: () => assist.explain(app),
    startEdit: (kind) => assist.startEdit(app, kind),
    openAssistSettings: () => assist.openAssistSettings(app),
    togglePalette: () => togglePalette(app),
    cycleTab: (step) => app.cycleTab(step),
    switchTab: (index) => app.switchTab(index),
    findNext: () => find.findNext(app),
    findPrev: () => find.findPrev(app),
  };
}

const opsOf = new WeakMap<App, WindowOps>();

/** The operations of a window (made once per window). */
export function windowOps(app: App): WindowOps {
  let ops = opsOf.get(app);
  if (!ops) opsOf.set(app, (ops = createOps(app)));
  return ops;
}

/** The command table for the current state (rebuilt whenever the state it shows changes). */
export function buildCommands(app: App, state: AppState): Command[] {
  const ops = windowOps(app);
  const desktop = app.desktop;
  const s = state.settings;
  const c = (id: string, title: string, category: Category, enabled: boolean, run: () => void): Command => ({
    id,
    title,
    category,
    shortcut: shortcutOf(id),
    enabled,
    run,
  });
  return [
    c("file.new", "New File", "File", true, () => ops.newFile()),
    c("file.open", "Open File…", "File", desktop, () => ops.openFile()),
    c("file.openFolder", "Open Folder…", "File", desktop, () => ops.openFolder()),
    c("file.save", "Save", "File", desktop, () => ops.save()),
    c("file.saveAs", "Save As…", "File", desktop, () => ops.saveAs()),
    c("file.close", "Close Tab", "File", true, () => ops.closeTab()),
    c("file.quit", "Quit", "File", desktop, () => ops.quit()),
    c("edit.undo", "Undo", "Edit", true, () => ops.doUndo()),
    c("edit.redo", "Redo", "Edit", true, () => ops.doRedo()),
    c("edit.find", "Find", "Edit", true, () => ops.openFind(false)),
    c("edit.replace", "Replace", "Edit", true, () => ops.openFind(true)),
    c("edit.selectAll", "Select All Occurrences", "Edit", true, () => ops.selectAllOccurrences()),
    c("edit.gotoLine", "Go to Line…", "Edit", true, () => ops.openGoto()),
    c("view.wrap", "Toggle Word Wrap", "View", true, () => ops.toggleWrap()),
    c("view.zoomIn", "Zoom In", "View", true, () => ops.zoomBy(0.1)),
    c("view.zoomOut", "Zoom Out", "View", true, () => ops.zoomBy(-0.1)),
    c("view.zoomReset", "Reset Zoom", "View", true, () => ops.zoomReset()),
    c("view.files", "Show Files", "View", true, () => ops.toggleDock("files")),
    c("view.outline", "Show Outline", "View", true, () => ops.toggleDock("outline")),
    c("view.langpacks", "Language Packages…", "View", true, () => ops.openLanguagePackages()),
    c("format.document", "Format Document", "Format", true, () => ops.format()),
    c("format.onSave", `Format on Save: ${onOff(s.formatOnSave)}`, "Format", true, () => ops.toggleFormatOnSave()),
    c("lint.fix", "Fix Lint Issues", "Format", true, () => ops.fixLints()),
    c("lint.onSave", `Fix Lints on Save: ${onOff(s.fixOnSave)}`, "Format", true, () => ops.toggleFixOnSave()),
    c("lint.style", `Style Warnings: ${onOff(s.styleLint)}`, "Format", true, () => ops.toggleStyleLint()),
    c("lint.settings", "Lint Settings…", "Format", true, () => ops.openLintSettings()),
    c("convert.open", "Convert…", "Convert", true, () => ops.setConvertOpen(true)),
    c("convert.yaml", "Convert JSON → YAML", "Convert", true, () => ops.quickConvert("json>yaml")),
    c("convert.base64", "Base64 Decode", "Convert", true, () => ops.quickConvert("base64.decode")),
    c("convert.sha256", "SHA-256 Hash", "Convert", true, () => ops.quickConvert("hash.sha256")),
    c("assist.explain", "Explain Selection", "Assist", true, () => ops.explain()),
    c("assist.fix", "Fix with AI", "Assist", true, () => ops.startEdit("fix")),
    c("assist.edit", "Edit with AI…", "Assist", true, () => ops.startEdit("edit")),
    c("assist.settings", "AI Assist Settings…", "Assist", true, () => ops.openAssistSettings()),
  ];
}

/**
 * A menu entry or palette row was chosen: a disabled command does nothing; an enabled one gets
 * the focus back to the editor first (so that a panel the command opens can take it from there)
 * and then runs. Answers whether it ran.
 */
export function runChosen(app: App, command: Command): boolean {
  if (!command.enabled) return false;
  focusEditor(app);
  command.run();
  return true;
}

/** The operations of the window actions that are not commands. */
function windowAction(app: App, m: KeyMatch): (() => void) | null {
  const ops = windowOps(app);
  switch (m.run) {
    case "palette.toggle":
      return () => ops.togglePalette();
    case "tab.next":
      return () => ops.cycleTab(1);
    case "tab.prev":
      return () => ops.cycleTab(-1);
    case "tab.switch":
      return () => ops.switchTab(m.index ?? 0);
    case "find.next":
      return () => ops.findNext();
    case "find.prev":
      return () => ops.findPrev();
  }
  return null;
}

/**
 * The window-level key handler's decision: the operation a key press runs (a disabled command
 * runs nothing, but its key is still taken), or null when the key passes through.
 */
export function keyOperation(app: App, e: KeyLike): (() => void) | null {
  const m = keyAction(e);
  if (!m) return null;
  const op = windowAction(app, m);
  if (op) return op;
  const command = buildCommands(app, app.state).find((c) => c.id === m.run);
  if (!command) return null;
  return () => {
    if (command.enabled) command.run();
  };
}
