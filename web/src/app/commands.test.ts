import { describe, expect, it } from "vitest";
import { webkitEvent } from "../lib/webkitgtkKeys";
import { buildCommands, keyOperation, runChosen, windowOps } from "./commands";
import { AppController } from "./controller";
import { focusRequests } from "../store/editor-seam";
import { toggleFixOnSave, toggleFormatOnSave, toggleStyleLint } from "../store/preferences";
import { KEY_RULES, ruleLabel } from "./bindings";

// Each command and the operation it must run.
const TABLE: [string, string, string][] = [
  ["file.new", "New File", "newFile()"],
  ["file.open", "Open File…", "openFile()"],
  ["file.openFolder", "Open Folder…", "openFolder()"],
  ["file.save", "Save", "save()"],
  ["file.saveAs", "Save As…", "saveAs()"],
  ["file.close", "Close Tab", "closeTab()"],
  ["file.quit", "Quit", "quit()"],
  ["edit.undo", "Undo", "doUndo()"],
  ["edit.redo", "Redo", "doRedo()"],
  ["edit.find", "Find", "openFind(false)"],
  ["edit.replace", "Replace", "openFind(true)"],
  ["edit.selectAll", "Select All Occurrences", "selectAllOccurrences()"],
  ["edit.gotoLine", "Go to Line…", "openGoto()"],
  ["view.wrap", "Toggle Word Wrap", "toggleWrap()"],
  ["view.zoomIn", "Zoom In", "zoomBy(0.1)"],
  ["view.zoomOut", "Zoom Out", "zoomBy(-0.1)"],
  ["view.zoomReset", "Reset Zoom", "zoomReset()"],
  ["view.files", "Show Files", 'toggleDock("files")'],
  ["view.outline", "Show Outline", 'toggleDock("outline")'],
  ["view.langpacks", "Language Packages…", "openLanguagePackages()"],
  ["format.document", "Format Document", "format()"],
  ["format.onSave", "Format on Save: Off", "toggleFormatOnSave()"],
  ["lint.fix", "Fix Lint Issues", "fixLints()"],
  ["lint.onSave", "Fix Lints on Save: On", "toggleFixOnSave()"],
  ["lint.style", "Style Warnings: On", "toggleStyleLint()"],
  ["lint.settings", "Lint Settings…", "openLintSettings()"],
  ["convert.open", "Convert…", "setConvertOpen(true)"],
  ["convert.yaml", "Convert JSON → YAML", 'quickConvert("json>yaml")'],
  ["convert.base64", "Base64 Decode", 'quickConvert("base64.decode")'],
  ["convert.sha256", "SHA-256 Hash", 'quickConvert("hash.sha256")'],
  ["assist.explain", "Explain Selection", "explain()"],
  ["assist.fix", "Fix with AI", 'startEdit("fix")'],
  ["assist.edit", "Edit with AI…", 'startEdit("edit")'],
  ["assist.settings", "AI Assist Settings…", "openAssistSettings()"],
];

const OPS = [
  "newFile",
  "openFile",
  "openFolder",
  "save",
  "saveAs",
  "closeTab",
  "quit",
  "doUndo",
  "doRedo",
  "openFind",
  "selectAllOccurrences",
  "openGoto",
  "toggleWrap",
  "zoomBy",
  "zoomReset",
  "toggleDock",
  "openLanguagePackages",
  "format",
  "toggleFormatOnSave",
  "fixLints",
  "toggleFixOnSave",
  "toggleStyleLint",
  "openLintSettings",
  "setConvertOpen",
  "quickConvert",
  "explain",
  "startEdit",
  "openAssistSettings",
  "togglePalette",
  "cycleTab",
  "switchTab",
  "findNext",
  "findPrev",
] as const;

/** A controller whose operations only record their calls. */
function recording(desktop: boolean) {
  const app = new AppController({ storage: null, isDesktop: () => desktop, askDiscard: async () => true });
  const log: string[] = [];
  const ops = windowOps(app);
  for (const name of OPS) {
    (ops as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
      log.push(`${name}(${args.map((a) => JSON.stringify(a)).join(",")})`);
    };
  }
  return { app, log };
}

/** The recorded WebKitGTK event of a rule's label ("Ctrl+Shift+O" is the press "ctrl+shift+o"). */
function eventOf(label: string) {
  const press = label.replace("++", "+plus").replace("+\u2212", "+minus").toLowerCase();
  return webkitEvent(press);
}

describe("the command table", () => {
  it("lists every command in order with its title, category order and shortcut from the key rules", () => {
    const { app } = recording(true);
    const commands = buildCommands(app, app.state);
    expect(commands.map((c) => [c.id, c.title])).toEqual(TABLE.map(([id, title]) => [id, title]));
    const labels = Object.fromEntries(commands.filter((c) => c.shortcut).map((c) => [c.id, c.shortcut]));
    expect(labels).toEqual({
      "file.new": "Ctrl+N",
      "file.open": "Ctrl+O",
      "file.openFolder": "Ctrl+Shift+O",
      "file.save": "Ctrl+S",
      "file.saveAs": "Ctrl+Shift+S",
      "file.close": "Ctrl+W",
      "file.quit": "Ctrl+Q",
      "edit.undo": "Ctrl+Z",
      "edit.redo": "Ctrl+Shift+Z",
      "edit.find": "Ctrl+F",
      "edit.replace": "Ctrl+Alt+F",
      "edit.selectAll": "Ctrl+Shift+L",
      "edit.gotoLine": "Ctrl+G",
      "view.wrap": "Alt+Z",
      "view.zoomIn": "Ctrl++",
      "view.zoomOut": "Ctrl+\u2212",
      "view.zoomReset": "Ctrl+0",
      "format.document": "Alt+Shift+F",
      "assist.explain": "Ctrl+E",
      "assist.fix": "Ctrl+Shift+E",
      "assist.edit": "Ctrl+I",
    });
  });

  it.each(TABLE)("%s runs its operation when chosen (menu, palette) and from its key", (id, _title, op) => {
    const { app, log } = recording(true);
    const command = buildCommands(app, app.state).find((c) => c.id === id)!;
    const focus = focusRequests(app).get().n;
    expect(runChosen(app, command)).toBe(true);
    expect(log).toEqual([op]);
    expect(focusRequests(app).get().n).toBe(focus + 1);
    const rule = KEY_RULES.find((r) => r.run === id);
    if (!rule || rule.editor) return;
    log.length = 0;
    keyOperation(app, eventOf(ruleLabel(rule)))!();
    expect(log).toEqual([op]);
  });

  it.each([
    ["ctrl+k", "togglePalette()"],
    ["ctrl+Tab", "cycleTab(1)"],
    ["ctrl+shift+Tab", "cycleTab(-1)"],
    ["ctrl+9", "switchTab(8)"],
    ["F3", "findNext()"],
    ["shift+F3", "findPrev()"],
  ])("%s runs %s", (press, op) => {
    const { app, log } = recording(true);
    keyOperation(app, webkitEvent(press))!();
    expect(log).toEqual([op]);
  });

  it("without the shell the file entries are disabled and do nothing from menu, palette or key", () => {
    const { app, log } = recording(false);
    const commands = buildCommands(app, app.state);
    expect(commands.filter((c) => !c.enabled).map((c) => c.id)).toEqual([
      "file.open",
      "file.openFolder",
      "file.save",
      "file.saveAs",
      "file.quit",
    ]);
    for (const c of commands.filter((x) => !x.enabled)) expect(runChosen(app, c)).toBe(false);
    for (const press of ["ctrl+o", "ctrl+shift+o", "ctrl+s", "ctrl+shift+s", "ctrl+q"]) {
      const op = keyOperation(app, webkitEvent(press));
      expect(op).not.toBeNull(); // the key is taken (no browser default), but nothing runs
      op!();
    }
    expect(log).toEqual([]);
  });

  it("titles show the switches' current values", () => {
    const app = new AppController({ storage: null, isDesktop: () => true, askDiscard: async () => true });
    toggleFormatOnSave(app);
    toggleFixOnSave(app);
    toggleStyleLint(app);
    const titles = buildCommands(app, app.state)
      .filter((c) => c.category === "Format")
      .map((c) => c.title);
    expect(titles).toContain("Format on Save: On");
    expect(titles).toContain("Fix Lints on Save: Off");
    expect(titles).toContain("Style Warnings: Off");
  });
});
