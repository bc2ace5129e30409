// With the shell: start-up, the window's close request, and the real back end.
import { assert, assertEqual, eventually, reject, settled, test } from "./harness.mjs";
import { DEMO_TEXT, editorText, setEditorText, statusBar, tabNames, toast } from "./app.mjs";

const SAMPLE = {
  version: "0.2.0",
  language: "Python",
  eol: "CRLF",
  encoding: "UTF-8",
  plan: {
    total_lines: 2,
    rows: [
      {
        line: 0,
        spans: [
          { text: "def", role: "keyword" },
          { text: " f(): pass", role: "plain" },
        ],
      },
      { line: 1, spans: [{ text: "", role: "plain" }] },
    ],
  },
};

test(
  "desktop start-up: core_info once replaces the demo; listeners installed; file entries enabled",
  async ({ page, shell }) => {
    await eventually(() => editorText(page), "def f(): pass\n", "demo text");
    await eventually(() => shell.callsOf("core_info"), [{ cmd: "core_info", args: {} }], "core_info calls");
    await eventually(() => tabNames(page), ["App.tsx"], "name kept");
    await eventually(
      async () => {
        const status = await statusBar(page);
        return ["Python", "CRLF", "unsaved"].filter((p) => !status.includes(p));
      },
      [],
      "the sample's chips in the status bar",
    );
    await eventually(() => shell.listenerCounts(), { close: 1, windowDrop: 1, webviewDrop: 1 }, "listeners");
    await page.locator(".menu-name", { hasText: "File" }).click();
    await eventually(() => page.locator(".menu-item:disabled").count(), 0, "disabled file entries");
    await eventually(() => page.locator(".dock button", { hasText: "Open Folder" }).count(), 1, "Open Folder button");
    await eventually(() => page.getByText("Open a folder in the app.").count(), 0, "preview note");
  },
  { shell: "fake", setup: (shell) => shell.answer("core_info", SAMPLE) },
);

test(
  "desktop start-up: a failing core_info leaves the demo document",
  async ({ page, shell }) => {
    await shell.waitForCalls("core_info");
    await settled(page);
    assertEqual(await editorText(page), DEMO_TEXT, "text");
  },
  { shell: "fake", setup: (shell) => shell.answer("core_info", reject("boom")) },
);

test(
  "desktop start-up: a late core_info answer patches the demo tab, not the active one",
  async ({ page, shell }) => {
    await shell.waitForCalls("core_info");
    await page.locator(".tab-new").click();
    await shell.heldCalls("core_info")[0].release(SAMPLE);
    await settled(page);
    assertEqual(await editorText(page), "", "new tab untouched");
    await page.keyboard.press("Control+1");
    await eventually(() => editorText(page), "def f(): pass\n", "demo tab patched");
  },
  { shell: "fake", setup: (shell) => shell.hold("core_info") },
);

const dirty = async (page, n) => {
  for (let i = 0; i < n; i++) {
    await page.locator(".tab-new").click();
    await setEditorText(page, `t${i}`);
  }
};

test.each([
  { dirtyTabs: 0, message: null },
  { dirtyTabs: 1, message: '"untitled-1.txt" has unsaved changes. Quit without saving?' },
  { dirtyTabs: 2, message: "2 files have unsaved changes. Quit without saving?" },
])(
  "quit with {dirtyTabs} dirty tab(s)",
  async ({ page, shell }, row) => {
    await dirty(page, row.dirtyTabs);
    shell.dialogAnswer("Discard Changes");
    const closed = await shell.requestClose();
    assertEqual(closed, row.message === null, "closed at once");
    if (row.message !== null) {
      await eventually(() => shell.destroyedCount(), 1, "destroyed");
      assertEqual(
        shell.dialogs.map((d) => d.options),
        [{ message: row.message, title: "Unsaved changes", kind: "warning", buttons: ["Discard Changes", "Cancel"] }],
        "one question",
      );
      assertEqual(await shell.requestClose(), true, "a later request passes");
      await settled(page);
      assertEqual(shell.dialogs.length, 1, "no second question");
      assertEqual(await shell.destroyedCount(), 1, "destroyed once");
    } else {
      await settled(page);
      assertEqual(shell.dialogs.length, 0, "no question");
    }
  },
  { shell: "fake" },
);

test.each([
  { answer: "Cancel", toast: null },
  { answer: null, toast: null },
  { answer: reject("no dialog"), toast: "Quit failed — no dialog" },
])(
  "quit: answer {answer} keeps the window open",
  async ({ page, shell }, row) => {
    await dirty(page, 1);
    shell.dialogAnswer(row.answer);
    assertEqual(await shell.requestClose(), false, "prevented");
    await eventually(() => shell.dialogs.length, 1, "asked");
    await settled(page);
    assertEqual(await shell.destroyedCount(), 0, "destroyed");
    await eventually(() => toast(page), row.toast, "toast");
    shell.dialogAnswer("Cancel");
    assertEqual(await shell.requestClose(), false, "asked again");
  },
  { shell: "fake" },
);

test(
  "real back end: start-up shows the back end's sample; closing drops the analyzer",
  async ({ page, shell }) => {
    await shell.waitForCalls("core_info");
    const info = await shell.backend.call("core_info", {});
    const text = info.plan.rows.map((r) => r.spans.map((s) => s.text).join("")).join("\n");
    await eventually(() => editorText(page), text, "sample text");
    await eventually(async () => !!(await statusBar(page)).includes(info.language), true, "language shown");
    await page.locator(".tab-new").click();
    await page.keyboard.press("Control+w");
    await shell.waitForCalls("analyze_drop");
    await eventually(() => tabNames(page), ["App.tsx"], "tabs");
  },
  { shell: "real" },
);

test(
  "texts from the back end are shown as text, never as markup",
  async ({ page, shell }) => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    await eventually(() => editorText(page), evil, "text");
    await eventually(async () => !!(await statusBar(page)).includes(`${evil}-lang`), true, "language shown literally");
    await eventually(
      () => page.locator(".statusbar img, .optionsbar img, .tabstrip img").count(),
      0,
      "elements made from text",
    );
    await eventually(() => page.evaluate(() => window.__pwned ?? 0), 0, "script ran");
  },
  {
    shell: "fake",
    setup: (shell) =>
      shell.answer("core_info", {
        version: "0",
        language: '<img src=x onerror="window.__pwned=1">-lang',
        eol: "LF",
        encoding: "<b>UTF-8</b>",
        plan: {
          total_lines: 1,
          rows: [{ line: 0, spans: [{ text: '<img src=x onerror="window.__pwned=1">', role: "plain" }] }],
        },
      }),
  },
);
