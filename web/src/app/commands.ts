// Every user action that is not plain typing, as one table: the menus list it by category, the
// palette scores its titles, and the window's key rules (keys.ts) name its ids. Shortcut labels
// come from those key rules.
import type { AppController, AppState } from "./controller";
import { focusEditor } from "./editor-seam";
import { keyAction, shortcutOf, type KeyLike, type KeyMatch } from "./keys";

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

/** The command table for the current state (rebuilt whenever the state it shows changes). */
export function buildCommands(app: AppController, state: AppState): Command[] {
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
    c("file.new", "New File", "File", true, () => app.newFile()),
    c("file.open", "Open File…", "File", desktop, () => app.openFile()),
    c("file.openFolder", "Open Folder…", "File", desktop, () => app.openFolder()),
    c("file.save", "Save", "File", desktop, () => app.save()),
    c("file.saveAs", "Save As…", "File", desktop, () => app.saveAs()),
    c("file.close", "Close Tab", "File", true, () => void app.closeTab()),
    c("file.quit", "Quit", "File", desktop, () => app.quit()),
    c("edit.undo", "Undo", "Edit", true, () => app.doUndo()),
    c("edit.redo", "Redo", "Edit", true, () => app.doRedo()),
    c("edit.find", "Find", "Edit", true, () => app.openFind(false)),
    c("edit.replace", "Replace", "Edit", true, () => app.openFind(true)),
    c("edit.selectAll", "Select All Occurrences", "Edit", true, () => app.selectAllOccurrences()),
    c("edit.gotoLine", "Go to Line…", "Edit", true, () => app.openGoto()),
    c("view.wrap", "Toggle Word Wrap", "View", true, () => app.toggleWrap()),
    c("view.zoomIn", "Zoom In", "View", true, () => app.zoomBy(0.1)),
    c("view.zoomOut", "Zoom Out", "View", true, () => app.zoomBy(-0.1)),
    c("view.zoomReset", "Reset Zoom", "View", true, () => app.zoomReset()),
    c("view.files", "Show Files", "View", true, () => app.toggleDock("files")),
    c("view.outline", "Show Outline", "View", true, () => app.toggleDock("outline")),
    c("view.langpacks", "Language Packages…", "View", true, () => app.openLanguagePackages()),
    c("format.document", "Format Document", "Format", true, () => void app.format()),
    c("format.onSave", `Format on Save: ${onOff(s.formatOnSave)}`, "Format", true, () => app.toggleFormatOnSave()),
    c("lint.fix", "Fix Lint Issues", "Format", true, () => void app.fixLints()),
    c("lint.onSave", `Fix Lints on Save: ${onOff(s.fixOnSave)}`, "Format", true, () => app.toggleFixOnSave()),
    c("lint.style", `Style Warnings: ${onOff(s.styleLint)}`, "Format", true, () => app.toggleStyleLint()),
    c("lint.settings", "Lint Settings…", "Format", true, () => app.openLintSettings()),
    c("convert.open", "Convert…", "Convert", true, () => app.setConvertOpen(true)),
    c("convert.yaml", "Convert JSON → YAML", "Convert", true, () => void app.quickConvert("json>yaml")),
    c("convert.base64", "Base64 Decode", "Convert", true, () => void app.quickConvert("base64.decode")),
    c("convert.sha256", "SHA-256 Hash", "Convert", true, () => void app.quickConvert("hash.sha256")),
    c("assist.explain", "Explain Selection", "Assist", true, () => app.explain()),
    c("assist.fix", "Fix with AI", "Assist", true, () => app.startEdit("fix")),
    c("assist.edit", "Edit with AI…", "Assist", true, () => app.startEdit("edit")),
    c("assist.settings", "AI Assist Settings…", "Assist", true, () => app.openAssistSettings()),
  ];
}

/**
 * A menu entry or palette row was chosen: a disabled command does nothing; an enabled one gets
 * the focus back to the editor first (so that a panel the command opens can take it from there)
 * and then runs. Answers whether it ran.
 */
export function runChosen(app: AppController, command: Command): boolean {
  if (!command.enabled) return false;
  focusEditor(app);
  command.run();
  return true;
}

/** The operations of the window actions that are not commands. */
function windowAction(app: AppController, m: KeyMatch): (() => void) | null {
  switch (m.run) {
    case "palette.toggle":
      return () => app.togglePalette();
    case "tab.next":
      return () => app.cycleTab(1);
    case "tab.prev":
      return () => app.cycleTab(-1);
    case "tab.switch":
      return () => app.switchTab(m.index ?? 0);
    case "find.next":
      return () => app.findNext();
    case "find.prev":
      return () => app.findPrev();
  }
  return null;
}

/**
 * The window-level key handler's decision: the operation a key press runs (a disabled command
 * runs nothing, but its key is still taken), or null when the key passes through.
 */
export function keyOperation(app: AppController, e: KeyLike): (() => void) | null {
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
