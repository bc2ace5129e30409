// Every user action that is not plain typing, as one table; menus list it by category.
import type { AppController, AppState } from "./controller";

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
  const c = (
    id: string,
    title: string,
    category: Category,
    shortcut: string | undefined,
    enabled: boolean,
    run: () => void,
  ): Command => ({ id, title, category, shortcut, enabled, run });
  return [
    c("file.new", "New File", "File", "⌘N", true, () => app.newFile()),
    c("file.open", "Open File…", "File", "⌘O", desktop, () => app.openFile()),
    c("file.openFolder", "Open Folder…", "File", "⇧⌘O", desktop, () => app.openFolder()),
    c("file.save", "Save", "File", "⌘S", desktop, () => app.save()),
    c("file.saveAs", "Save As…", "File", "⇧⌘S", desktop, () => app.saveAs()),
    c("file.close", "Close Tab", "File", "⌘W", true, () => void app.closeTab()),
    c("edit.undo", "Undo", "Edit", "⌘Z", true, () => app.doUndo()),
    c("edit.redo", "Redo", "Edit", "⇧⌘Z", true, () => app.doRedo()),
    c("edit.find", "Find", "Edit", "⌘F", true, () => app.openFind(false)),
    c("edit.replace", "Replace", "Edit", "⌥⌘F", true, () => app.openFind(true)),
    c("edit.selectAll", "Select All Occurrences", "Edit", "⇧⌘L", true, () => app.selectAllOccurrences()),
    c("edit.gotoLine", "Go to Line…", "Edit", "⌃G", true, () => app.openGoto()),
    c("view.wrap", "Toggle Word Wrap", "View", "⌥Z", true, () => app.toggleWrap()),
    c("view.zoomIn", "Zoom In", "View", "⌘+", true, () => app.zoomBy(0.1)),
    c("view.zoomOut", "Zoom Out", "View", "⌘\u2212", true, () => app.zoomBy(-0.1)),
    c("view.zoomReset", "Reset Zoom", "View", "⌘0", true, () => app.zoomReset()),
    c("view.files", "Show Files", "View", undefined, true, () => app.toggleDock("files")),
    c("view.outline", "Show Outline", "View", undefined, true, () => app.toggleDock("outline")),
    c("view.langpacks", "Language Packages…", "View", undefined, true, () => app.openLanguagePackages()),
    c("format.document", "Format Document", "Format", "⇧⌥F", true, () => void app.format()),
    c("format.onSave", `Format on Save: ${onOff(s.formatOnSave)}`, "Format", undefined, true, () => app.toggleFormatOnSave()),
    c("lint.fix", "Fix Lint Issues", "Format", undefined, true, () => app.fixLints()),
    c("lint.onSave", `Fix Lints on Save: ${onOff(s.fixOnSave)}`, "Format", undefined, true, () => app.toggleFixOnSave()),
    c("lint.style", `Style Warnings: ${onOff(s.styleLint)}`, "Format", undefined, true, () => app.toggleStyleLint()),
    c("lint.settings", "Lint Settings…", "Format", undefined, true, () => app.openLintSettings()),
    c("convert.open", "Convert…", "Convert", undefined, true, () => app.setConvertOpen(true)),
    c("convert.yaml", "Convert JSON → YAML", "Convert", undefined, true, () => void app.quickConvert("json>yaml")),
    c("convert.base64", "Base64 Decode", "Convert", undefined, true, () => void app.quickConvert("base64.decode")),
    c("convert.sha256", "SHA-256 Hash", "Convert", undefined, true, () => void app.quickConvert("hash.sha256")),
    c("assist.explain", "Explain Selection", "Assist", "⌘E", true, () => app.explain()),
    c("assist.fix", "Fix with AI", "Assist", "⇧⌘E", true, () => app.startEdit("fix")),
    c("assist.edit", "Edit with AI…", "Assist", "⌘I", true, () => app.startEdit("edit")),
    c("assist.settings", "AI Assist Settings…", "Assist", undefined, true, () => app.openAssistSettings()),
  ];
}
