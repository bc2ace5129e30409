// Documents in and out: open (dialog, tree, drops), the Files tree, save and Save As with fixes
// and formatting on save, Format Document and Fix Lint Issues, against the fake shell.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { assert, assertEqual, eventually, reject, test, settled } from "./harness.mjs";
import { activeTabName, clickTab, editorText, setEditorText, statusBar, tabNames, toast } from "./app.mjs";

const plan = (text, role = "plain") => ({
  total_lines: text.split("\n").length,
  rows: text.split("\n").map((line, i) => ({ line: i, spans: [{ text: line, role }] })),
});
const opened = (path, text, extra = {}) => ({
  path,
  text,
  language: "Python",
  eol: "LF",
  encoding: "UTF-8",
  plan: plan(text, "keyword"),
  ...extra,
});
/** read_file answered from a table of path → text; other paths fail as the back end says. */
const files =
  (table, extra = {}) =>
  (args) => {
    if (!(args.path in table)) throw `${args.path}: No such file or directory (os error 2)`;
    return opened(args.path, table[args.path], extra);
  };
const keywordRows = (page) => page.locator(".r-kw").count();
const openByKey = async (page, shell, path) => {
  shell.dialogAnswer(path);
  await page.keyboard.press("Control+o");
};

test(
  "open: the dialog's path becomes a new active tab with the back end's plan; no analysis",
  async ({ page, shell }) => {
    await openByKey(page, shell, "/w/pkg/mod.py");
    await eventually(() => activeTabName(page), "mod.py", "active tab");
    await eventually(() => tabNames(page), ["App.tsx", "mod.py"], "tabs");
    await eventually(() => editorText(page), "def f():\n    pass\n", "text");
    await eventually(() => shell.dialogs, [{ kind: "open", options: { multiple: false, directory: false } }], "dialog");
    await eventually(() => shell.callsOf("read_file").map((c) => c.args), [{ path: "/w/pkg/mod.py" }], "read_file");
    await eventually(async () => !!((await keywordRows(page)) > 0), true, "highlighted from the answer's plan");
    const status = await statusBar(page);
    assert(status.includes("/w/pkg/mod.py") && status.includes("saved"), status);
    // Long past the time an analysis would start after an edit.
    await page.clock.runFor(5000);
    await settled(page);
    assertEqual(shell.callsOf("analyze").length, 0, "analyze calls");
  },
  {
    shell: "fake",
    clock: true,
    setup: (s) => s.answer("read_file", files({ "/w/pkg/mod.py": "def f():\n    pass\n" })),
  },
);

test(
  "open: a path already open selects its tab without reading it again",
  async ({ page, shell }) => {
    await openByKey(page, shell, "/w/a.py");
    await eventually(() => activeTabName(page), "a.py", "opened");
    await clickTab(page, "App.tsx");
    await openByKey(page, shell, "/w/a.py");
    await eventually(() => activeTabName(page), "a.py", "selected again");
    await eventually(() => tabNames(page), ["App.tsx", "a.py"], "no second tab");
    await eventually(() => shell.callsOf("read_file").length, 1, "read once");
  },
  { shell: "fake", setup: (s) => s.answer("read_file", files({ "/w/a.py": "x = 1\n" })) },
);

test.each([
  {
    case: "a failed read",
    dialog: "/w/gone.py",
    toast: "Open failed — /w/gone.py: No such file or directory (os error 2)",
    reads: 1,
  },
  { case: "a cancelled dialog", dialog: null, toast: null, reads: 0 },
  { case: "a failed dialog", dialog: reject("no portal"), toast: "Open failed — no portal", reads: 0 },
])(
  "open: {case} adds no tab",
  async ({ page, shell }, row) => {
    await openByKey(page, shell, row.dialog);
    await eventually(() => shell.dialogs.length, 1, "asked");
    await eventually(() => shell.callsOf("read_file").length, row.reads, "reads");
    await settled(page);
    assertEqual(await tabNames(page), ["App.tsx"], "tabs");
    await eventually(() => toast(page), row.toast, "toast");
    await eventually(() => shell.callsOf("read_file").length, row.reads, "reads");
  },
  { shell: "fake", setup: (s) => s.answer("read_file", files({})) },
);

// The Files tree

const LISTING = {
  "/w": [
    { name: "src", path: "/w/src", is_dir: true },
    { name: "README.md", path: "/w/README.md", is_dir: false },
  ],
  "/w/src": [
    { name: "lib", path: "/w/src/lib", is_dir: true },
    { name: "main.py", path: "/w/src/main.py", is_dir: false },
  ],
  "/w/src/lib": [],
};
const listing = (args) => {
  if (!(args.path in LISTING)) throw `${args.path}: Permission denied (os error 13)`;
  return LISTING[args.path];
};
const treeRows = (page) =>
  page
    .locator(".tree-row")
    .evaluateAll((els) => els.map((e) => `${e.style.paddingLeft} ${e.querySelector(".tree-name").textContent}`));
const listCalls = (shell) => shell.callsOf("list_dir").map((c) => c.args.path);

test(
  "file tree: the root lists when shown; a folder lists once, on first opening; files open",
  async ({ page, shell }) => {
    shell.dialogAnswer("/w");
    await page.locator(".dock button", { hasText: "Open Folder" }).click();
    await eventually(() => treeRows(page), ["8px src", "8px README.md"], "root rows");
    await eventually(
      () => shell.dialogs[0],
      { kind: "open", options: { multiple: false, directory: true } },
      "folder dialog",
    );
    await eventually(() => page.locator(".dock-subhead").count(), 0, "no open-tabs list");
    const row = (name) => page.locator(".tree-row", { has: page.locator(`.tree-name:text-is("${name}")`) });
    await row("src").click();
    await eventually(() => treeRows(page), ["8px src", "20px lib", "20px main.py", "8px README.md"], "src open");
    await row("lib").click();
    await row("src").click();
    await eventually(() => treeRows(page), ["8px src", "8px README.md"], "closed");
    await row("src").click();
    await eventually(() => treeRows(page), ["8px src", "20px lib", "20px main.py", "8px README.md"], "open again");
    assertEqual(listCalls(shell), ["/w", "/w/src", "/w/src/lib"], "each folder listed once");
    await row("main.py").click();
    await eventually(() => activeTabName(page), "main.py", "file opened");
    await eventually(() => shell.callsOf("read_file").map((c) => c.args.path), ["/w/src/main.py"], "read");
    // Hiding and showing the panel lists the root again (and starts its rows afresh).
    await page.locator(".rail-button[title='Files']").click();
    await page.locator(".rail-button[title='Files']").click();
    await eventually(() => treeRows(page), ["8px src", "8px README.md"], "shown again");
    assertEqual(listCalls(shell), ["/w", "/w/src", "/w/src/lib", "/w"], "root listed again");
  },
  { shell: "fake", setup: (s) => s.answer("list_dir", listing).answer("read_file", files({ "/w/src/main.py": "x" })) },
);

test(
  "file tree: failed listings show no rows; a new root replaces the tree",
  async ({ page, shell }) => {
    shell.dialogAnswer("/locked");
    await page.keyboard.press("Control+Shift+o");
    await eventually(() => listCalls(shell), ["/locked"], "listed");
    await settled(page);
    assertEqual(await treeRows(page), [], "no rows");
    shell.dialogAnswer("/w");
    await page.keyboard.press("Control+Shift+o");
    await eventually(() => treeRows(page), ["8px src", "8px README.md"], "new root");
  },
  { shell: "fake", setup: (s) => s.answer("list_dir", listing) },
);

// Saving

const saveSetup =
  (extra = {}) =>
  (s) => {
    s.answer("read_file", files({ "/w/a.py": "import os\nx=1\n" }, { eol: "CRLF" }))
      .answer("fix_lints", { text: "x=1\n", applied: 1, syntaxErrorLine: null })
      .answer("format_document", (a) => ({ text: a.text.replace("x=1", "x = 1"), formatter: "ruff", changed: true }))
      .answer("write_file", null)
      .answer("rehighlight", (a) => plan(a.text, "keyword"));
    for (const [cmd, v] of Object.entries(extra)) s.answer(cmd, v);
  };
const openA = async (page, shell) => {
  await openByKey(page, shell, "/w/a.py");
  await eventually(() => activeTabName(page), "a.py", "opened");
};
const stepCalls = (shell) =>
  shell.calls.filter((c) => ["fix_lints", "format_document", "write_file", "rehighlight"].includes(c.cmd));
const isDirty = (page) => page.locator(".tab.active.dirty").count();
const typeAtEnd = async (page, text) => {
  await page.locator("textarea.editor").press("Control+End");
  await page.keyboard.type(text);
};

test(
  "save: fixes, then formatting of the fixed text, then writing with the tab's line endings, then highlighting",
  async ({ page, shell }) => {
    await openA(page, shell);
    await page.keyboard.press("Control+s");
    await eventually(() => stepCalls(shell).length, 4, "steps");
    assertEqual(
      stepCalls(shell),
      [
        { cmd: "fix_lints", args: { path: "/w/a.py", text: "import os\nx=1\n" } },
        { cmd: "format_document", args: { path: "/w/a.py", text: "x=1\n" } },
        { cmd: "write_file", args: { path: "/w/a.py", text: "x = 1\n", eol: "CRLF" } },
        { cmd: "rehighlight", args: { path: "/w/a.py", text: "x = 1\n" } },
      ],
      "order and arguments",
    );
    await eventually(() => isDirty(page), 0, "clean");
    await eventually(() => editorText(page), "x = 1\n", "the written text is shown");
    await eventually(() => shell.dialogs.length, 1, "no save dialog for a tab with a path");
    // The fix and the format are one undo step each.
    await page.keyboard.press("Control+z");
    await eventually(() => editorText(page), "x=1\n", "undo the formatting");
    await page.keyboard.press("Control+z");
    await eventually(() => editorText(page), "import os\nx=1\n", "undo the fixes");
  },
  { shell: "fake", storage: { "vorpane-format-on-save": "1" }, setup: saveSetup() },
);

test(
  "save: with both switches off only write_file and rehighlight run",
  async ({ page, shell }) => {
    await openA(page, shell);
    await setEditorText(page, "y=2\n");
    await page.keyboard.press("Control+s");
    await eventually(() => stepCalls(shell).map((c) => c.cmd), ["write_file", "rehighlight"], "steps");
    await eventually(() => isDirty(page), 0, "clean");
  },
  { shell: "fake", storage: { "vorpane-fix-on-save": "0" }, setup: saveSetup() },
);

test.each([
  {
    step: "fix_lints fails",
    answers: { fix_lints: reject("boom") },
    toast: "Fix on save failed — boom",
    written: "import os\nx = 1\n",
    dirty: 0,
  },
  {
    step: "fix_lints finds a syntax error",
    answers: { fix_lints: { text: "import os\nx=1\n", applied: 0, syntaxErrorLine: 3 } },
    toast: "Saved without lint fixes — syntax error on line 4",
    written: "import os\nx = 1\n",
    dirty: 0,
  },
  {
    step: "format_document fails",
    answers: { format_document: reject("no ruff") },
    toast: "Format on save failed — no ruff",
    written: "x=1\n",
    dirty: 0,
  },
  {
    step: "write_file fails",
    answers: { write_file: reject("/w/a.py: Permission denied (os error 13)") },
    toast: "Save failed — /w/a.py: Permission denied (os error 13)",
    written: "x = 1\n",
    dirty: 1,
  },
  { step: "rehighlight fails", answers: { rehighlight: reject("x") }, toast: null, written: "x = 1\n", dirty: 0 },
])(
  "save: when {step} the flow goes on or stops as it should",
  async ({ page, shell }, row) => {
    await openA(page, shell);
    await page.keyboard.press("Control+s");
    await eventually(() => shell.callsOf("write_file").length, 1, "written");
    await eventually(() => shell.callsOf("write_file")[0].args.text, row.written, "written text");
    await eventually(() => isDirty(page), row.dirty, "dirty");
    if (row.toast) await eventually(() => toast(page), row.toast, "toast");
    await eventually(() => shell.callsOf("rehighlight").length, row.step === "write_file fails" ? 0 : 1, "rehighlight");
    if (row.step === "write_file fails") {
      await eventually(() => editorText(page), "x = 1\n", "the committed fixes and formatting stay");
      await eventually(async () => !!(await statusBar(page)).includes("● modified"), true, "modified");
    }
  },
  (row) => ({ shell: "fake", storage: { "vorpane-format-on-save": "1" }, setup: saveSetup(row.answers) }),
);

test(
  "save: a new tab asks for a path; a cancelled dialog changes nothing",
  async ({ page, shell }) => {
    await page.locator(".tab-new").click();
    await setEditorText(page, "hello");
    shell.dialogAnswer(null);
    await page.keyboard.press("Control+s");
    await eventually(
      () => shell.dialogs.map((d) => d.options),
      [{ defaultPath: "untitled-1.txt" }],
      "asked with the tab's name",
    );
    await settled(page);
    assertEqual(stepCalls(shell), [], "nothing written");
    await eventually(() => activeTabName(page), "untitled-1.txt", "name kept");
    await eventually(() => isDirty(page), 1, "still dirty");
  },
  { shell: "fake", storage: { "vorpane-fix-on-save": "0" }, setup: saveSetup() },
);

test(
  "save as: the tab takes the new path and name, keeps its language, and gets the new path's plan",
  async ({ page, shell }) => {
    await page.locator(".tab-new").click();
    await setEditorText(page, "def f(): pass\n");
    shell.dialogAnswer("/w/new.py");
    await page.keyboard.press("Control+Shift+s");
    await eventually(() => activeTabName(page), "new.py", "renamed");
    await eventually(
      () => shell.callsOf("write_file").map((c) => c.args),
      [{ path: "/w/new.py", text: "def f(): pass\n", eol: "LF" }],
      "written",
    );
    await eventually(() => isDirty(page), 0, "clean");
    await eventually(
      async () => /\/w\/new\.py[\s\S]*Plain Text/.test(await statusBar(page)),
      true,
      "the status bar names the new path, the language kept",
    );
    await eventually(async () => !!((await keywordRows(page)) > 0), true, "plan from rehighlight of the new path");
    // Save As always asks, even with a path.
    shell.dialogAnswer("/w/copy.py");
    await page.keyboard.press("Control+Shift+s");
    await eventually(() => activeTabName(page), "copy.py", "saved as again");
    await eventually(() => shell.dialogs.length, 2, "asked twice");
  },
  { shell: "fake", storage: { "vorpane-fix-on-save": "0" }, setup: saveSetup() },
);

test(
  "save: typing while the write runs keeps the tab dirty",
  async ({ page, shell }) => {
    await openA(page, shell);
    await typeAtEnd(page, "y");
    await page.keyboard.press("Control+s");
    await shell.waitForCalls("write_file");
    await typeAtEnd(page, "#");
    await shell.heldCalls("write_file")[0].release();
    await eventually(() => shell.callsOf("rehighlight").length, 1, "highlighted");
    await settled(page); // the save has ended
    assertEqual(await isDirty(page), 1, "dirty");
    await eventually(() => editorText(page), "import os\nx=1\ny#", "typed text kept");
  },
  { shell: "fake", storage: { "vorpane-fix-on-save": "0" }, setup: (s) => (saveSetup()(s), s.hold("write_file")) },
);

test(
  "save: a fix that arrives after the user typed is dropped; the save writes the text it started with",
  async ({ page, shell }) => {
    await openA(page, shell);
    await typeAtEnd(page, "y");
    await page.keyboard.press("Control+s");
    await shell.waitForCalls("fix_lints");
    await typeAtEnd(page, "#");
    await shell.heldCalls("fix_lints")[0].release();
    await eventually(() => shell.callsOf("write_file").map((c) => c.args.text), ["import os\nx=1\ny"], "written");
    await eventually(() => toast(page), "Lint fixes not applied — a.py changed meanwhile", "toast");
    await eventually(() => editorText(page), "import os\nx=1\ny#", "typing kept");
    await settled(page);
    assertEqual(await isDirty(page), 1, "dirty");
  },
  { shell: "fake", setup: (s) => (saveSetup()(s), s.hold("fix_lints")) },
);

const holdFormat = (s) => (saveSetup({ analyze_drop: null })(s), s.hold("format_document"));

test(
  "save: a format that arrives after the user typed is dropped; the save writes the fixed, unformatted text",
  async ({ page, shell }) => {
    await openA(page, shell);
    await page.keyboard.press("Control+s");
    await shell.waitForCalls("format_document");
    await typeAtEnd(page, "#");
    await shell.heldCalls("format_document")[0].release();
    await eventually(() => shell.callsOf("write_file").map((c) => c.args.text), ["x=1\n"], "written");
    await eventually(() => toast(page), "Formatting not applied — a.py changed meanwhile", "toast");
    await eventually(() => editorText(page), "x=1\n#", "typing kept");
    await eventually(() => shell.callsOf("rehighlight").length, 1, "highlighted");
    await eventually(() => isDirty(page), 1, "dirty");
  },
  { shell: "fake", storage: { "vorpane-format-on-save": "1" }, setup: holdFormat },
);

test(
  "save: a tab closed while its formatter runs is written formatted",
  async ({ page, shell }) => {
    await openA(page, shell);
    await page.keyboard.press("Control+s");
    await shell.waitForCalls("format_document");
    shell.dialogAnswer("Discard Changes");
    await page.keyboard.press("Control+w");
    await eventually(() => tabNames(page), ["App.tsx"], "closed");
    await shell.heldCalls("format_document")[0].release();
    await eventually(
      () => shell.callsOf("write_file").map((c) => c.args),
      [{ path: "/w/a.py", text: "x = 1\n", eol: "CRLF" }],
      "written",
    );
  },
  { shell: "fake", storage: { "vorpane-format-on-save": "1" }, setup: holdFormat },
);

// Two saves of one file while the formatter is slow: the file ends with the newest text, and the
// tab is clean only when it holds that text.
test.each([
  { case: "the user typed between them", typed: "#", written: ["import os\nx = 1\n#"], text: "import os\nx = 1\n#" },
  { case: "the same text twice", typed: "", written: ["import os\nx = 1\n"], text: "import os\nx = 1\n" },
])(
  "save: a save overtaken by a later save of the same file writes no older text ({case})",
  async ({ page, shell }, row) => {
    await openA(page, shell);
    await page.keyboard.press("Control+s");
    await eventually(() => shell.heldCalls("format_document").length, 1, "first format");
    if (row.typed) await typeAtEnd(page, row.typed);
    await page.keyboard.press("Control+s");
    await eventually(() => shell.heldCalls("format_document").length, 2, "second format");
    const [first, second] = shell.heldCalls("format_document");
    // The later save's formatter answers first when the user typed; else the earlier one's does.
    await (row.typed ? second : first).release();
    await eventually(() => shell.callsOf("rehighlight").length, 1, "first save done");
    await (row.typed ? first : second).release();
    await eventually(() => toast(page), "Formatting not applied — a.py changed meanwhile", "the late format dropped");
    await eventually(() => editorText(page), row.text, "text");
    await eventually(() => isDirty(page), 0, "clean");
    // The page has settled: no later write follows the dropped format.
    await settled(page);
    assertEqual(
      shell.callsOf("write_file").map((c) => c.args.text),
      row.written,
      "written",
    );
  },
  { shell: "fake", storage: { "vorpane-fix-on-save": "0", "vorpane-format-on-save": "1" }, setup: holdFormat },
);

// Drops

test(
  "drops: one drop reaches both listeners and opens once; a drop 200 ms later only selects",
  async ({ page, shell }) => {
    await page.clock.pauseAt(new Date("2026-01-01T00:00:10Z"));
    await shell.drop("window", ["/w/a.py", "/w/b.py"]);
    await page.clock.runFor(100);
    await shell.drop("webview", ["/w/a.py", "/w/b.py"]);
    await eventually(() => tabNames(page), ["App.tsx", "a.py", "b.py"], "opened once");
    await eventually(() => toast(page), "Opening 2 files", "toast");
    await eventually(() => shell.callsOf("read_file").length, 2, "reads");
    await clickTab(page, "App.tsx");
    await page.clock.runFor(200);
    await shell.drop("window", ["/w/a.py"]);
    await eventually(() => activeTabName(page), "a.py", "selected");
    await eventually(() => toast(page), "Opening a.py", "toast");
    await settled(page);
    assertEqual(shell.callsOf("read_file").length, 2, "not read again");
    assertEqual(await tabNames(page), ["App.tsx", "a.py", "b.py"], "tabs");
  },
  { shell: "fake", clock: true, setup: (s) => s.answer("read_file", files({ "/w/a.py": "a", "/w/b.py": "b" })) },
);

test(
  "drops: a file that cannot be read is told; the others open",
  async ({ page, shell }) => {
    await shell.drop("window", ["/w/gone.py", "/w/a.py"]);
    await eventually(() => tabNames(page), ["App.tsx", "a.py"], "opened");
    await eventually(() => toast(page), "Open failed — /w/gone.py: No such file or directory (os error 2)", "toast");
  },
  { shell: "fake", setup: (s) => s.answer("read_file", files({ "/w/a.py": "a" })) },
);

// Format Document and Fix Lint Issues

test.each([
  {
    case: "formatted",
    answer: { text: "x = 1\n", formatter: "ruff", changed: true },
    toast: "Formatted with ruff",
    text: "x = 1\n",
    dirty: 1,
  },
  {
    case: "already formatted",
    answer: { text: "x=1\n", formatter: "json", changed: false },
    toast: "Already formatted (json)",
    text: "x=1\n",
    dirty: 0,
  },
  { case: "failed", answer: reject("ruff: exit 2"), toast: "Format failed — ruff: exit 2", text: "x=1\n", dirty: 0 },
])(
  "format document: {case}",
  async ({ page, shell }, row) => {
    await openA(page, shell);
    await page.keyboard.press("Alt+Shift+f");
    await eventually(() => toast(page), row.toast, "toast");
    await eventually(() => editorText(page), row.text, "text");
    await eventually(() => isDirty(page), row.dirty, "dirty");
    await eventually(
      () => shell.callsOf("format_document").map((c) => c.args),
      [{ path: "/w/a.py", text: "x=1\n" }],
      "args",
    );
  },
  (row) => ({
    shell: "fake",
    setup: (s) =>
      s
        .answer("read_file", files({ "/w/a.py": "x=1\n" }))
        .answer("format_document", row.answer)
        .answer("rehighlight", (a) => plan(a.text)),
  }),
);

test(
  "format document: the result goes to the tab it was computed for, even when another is active",
  async ({ page, shell }) => {
    await openA(page, shell);
    await page.keyboard.press("Alt+Shift+f");
    await shell.waitForCalls("format_document");
    await clickTab(page, "App.tsx");
    await eventually(() => activeTabName(page), "App.tsx", "App.tsx active");
    const demo = await editorText(page);
    await shell.heldCalls("format_document")[0].release({ text: "x = 1\n", formatter: "ruff", changed: true });
    await eventually(() => toast(page), "Formatted with ruff", "toast");
    await eventually(() => editorText(page), demo, "the active tab untouched");
    await eventually(() => page.locator(".tab.dirty .tab-name").allTextContents(), ["a.py"], "only a.py modified");
    await clickTab(page, "a.py");
    await eventually(() => editorText(page), "x = 1\n", "a.py formatted");
    await page.keyboard.press("Control+z");
    await eventually(() => editorText(page), "x=1\n", "undo in a.py restores its text");
  },
  {
    shell: "fake",
    setup: (s) =>
      s
        .answer("read_file", files({ "/w/a.py": "x=1\n" }))
        .hold("format_document")
        .answer("rehighlight", (a) => plan(a.text)),
  },
);

test(
  "format document: a result for a text that changed meanwhile is dropped",
  async ({ page, shell }) => {
    await openA(page, shell);
    await page.keyboard.press("Alt+Shift+f");
    await shell.waitForCalls("format_document");
    await typeAtEnd(page, "y");
    await shell.heldCalls("format_document")[0].release({ text: "x = 1\n", formatter: "ruff", changed: true });
    await eventually(() => toast(page), "Formatting not applied — a.py changed meanwhile", "toast");
    await eventually(() => editorText(page), "x=1\ny", "typing kept");
  },
  {
    shell: "fake",
    setup: (s) =>
      s
        .answer("read_file", files({ "/w/a.py": "x=1\n" }))
        .hold("format_document")
        .answer("rehighlight", (a) => plan(a.text)),
  },
);

test.each([
  {
    case: "fixes",
    answer: { text: "x=1\n", applied: 2, syntaxErrorLine: null },
    toast: "Fixed 2 lint issues",
    text: "x=1\n",
  },
  {
    case: "one fix",
    answer: { text: "x=1\n", applied: 1, syntaxErrorLine: null },
    toast: "Fixed 1 lint issue",
    text: "x=1\n",
  },
  { case: "no fixer", answer: null, toast: "No lint fixer for Python", text: "import os\nx=1\n" },
  {
    case: "nothing to fix",
    answer: { text: "import os\nx=1\n", applied: 0, syntaxErrorLine: null },
    toast: "No fixable lint issues",
    text: "import os\nx=1\n",
  },
  {
    case: "a syntax error",
    answer: { text: "import os\nx=1\n", applied: 0, syntaxErrorLine: 0 },
    toast: "Can't auto-fix — syntax error on line 1",
    text: "import os\nx=1\n",
  },
  { case: "a failure", answer: reject("boom"), toast: "Fix lints failed — boom", text: "import os\nx=1\n" },
])(
  "fix lint issues: {case}",
  async ({ page, shell }, row) => {
    await openA(page, shell);
    await page.locator(".menu-name", { hasText: /^Format$/ }).click();
    await page.locator(".menu-item", { hasText: "Fix Lint Issues" }).click();
    await eventually(() => toast(page), row.toast, "toast");
    await eventually(() => editorText(page), row.text, "text");
  },
  (row) => ({ shell: "fake", setup: saveSetup({ fix_lints: row.answer }) }),
);

// The same flows against the real back end (vorpane-ipc), with files on disk.

const tempDir = () => mkdtempSync(path.join(tmpdir(), "vorpane-files-"));

test(
  "real back end: a CRLF Python file opened, typed in and saved keeps CRLF on disk",
  async ({ page, shell }) => {
    const dir = tempDir();
    try {
      const file = path.join(dir, "mod.py");
      writeFileSync(file, "def f():\r\n    return 1\r\n");
      await openByKey(page, shell, file);
      await eventually(() => activeTabName(page), "mod.py", "opened");
      await eventually(() => editorText(page), "def f():\n    return 1\n", "text with \\n");
      const status = await statusBar(page);
      assert(status.includes("CRLF") && status.includes("Python"), status);
      await eventually(async () => !!((await keywordRows(page)) > 0), true, "highlighted by the back end");
      await page.locator("textarea.editor").press("Control+End");
      await page.keyboard.type("\n\ndef g():\n    return 2\n");
      await page.keyboard.press("Control+s");
      await eventually(() => isDirty(page), 0, "saved");
      assertEqual(
        readFileSync(file, "latin1"),
        "def f():\r\n    return 1\r\n\r\n\r\ndef g():\r\n    return 2\r\n",
        "bytes on disk",
      );
      // Formatting on save goes through the real formatter chain as well (ruff, or tidy without it).
      await page.keyboard.type("x = 1   \n\n\n");
      await page.keyboard.press("Alt+Shift+f");
      await eventually(async () => ((await toast(page)) ?? "").startsWith("Formatted with"), true, "formatted");
      await page.keyboard.press("Control+s");
      await eventually(() => isDirty(page), 0, "saved again");
      const bytes = readFileSync(file, "latin1");
      assert(
        !/ \r\n/.test(bytes) && bytes.endsWith("\r\n") && !bytes.replace(/\r\n/g, "").includes("\n"),
        JSON.stringify(bytes),
      );
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real" },
);

test(
  "real back end: a folder's tree lists from disk and opens a file; a failed write is told and keeps the tab dirty",
  async ({ page, shell }) => {
    const dir = tempDir();
    try {
      mkdirSync(path.join(dir, "pkg"));
      writeFileSync(path.join(dir, "pkg", "a.json"), '{"a":1}\n');
      writeFileSync(path.join(dir, "notes.txt"), "n\n");
      shell.dialogAnswer(dir);
      await page.keyboard.press("Control+Shift+o");
      await eventually(() => page.locator(".tree-name").allTextContents(), ["pkg", "notes.txt"], "root");
      await page.locator(".tree-row", { hasText: "pkg" }).click();
      await page.locator(".tree-row", { hasText: "a.json" }).click();
      await eventually(() => activeTabName(page), "a.json", "opened from the tree");
      await page.locator("textarea.editor").press("Control+End");
      await page.keyboard.type("x");
      shell.dialogAnswer(path.join(dir, "missing", "b.json"));
      await page.keyboard.press("Control+Shift+s");
      await eventually(
        async () => ((await toast(page)) ?? "").startsWith(`Save failed — ${path.join(dir, "missing", "b.json")}: `),
        true,
        "toast",
      );
      await eventually(() => activeTabName(page), "a.json", "name kept");
      await eventually(() => isDirty(page), 1, "dirty");
      assertEqual(readFileSync(path.join(dir, "pkg", "a.json"), "utf8"), '{"a":1}\n', "original untouched");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real", storage: { "vorpane-fix-on-save": "0" } },
);

test(
  "drops: a file dragged over the editor is not inserted into the text by the page",
  async ({ page }) => {
    const prevented = await page.locator("textarea.editor").evaluate((ta) => {
      const dt = new DataTransfer();
      dt.items.add(new File(["x"], "a.py"));
      const over = new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true });
      const drop = new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true });
      ta.dispatchEvent(over);
      ta.dispatchEvent(drop);
      const text = new DataTransfer();
      text.setData("text/plain", "words");
      const plain = new DragEvent("drop", { dataTransfer: text, bubbles: true, cancelable: true });
      ta.dispatchEvent(plain);
      return [over.defaultPrevented, drop.defaultPrevented, plain.defaultPrevented];
    });
    assertEqual(prevented, [true, true, false], "file drags refused by the page, text drags left alone");
  },
  { shell: "fake" },
);
