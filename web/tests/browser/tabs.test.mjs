// Tabs: new, select, cycle, close, and the questions about unsaved changes.
import { assert, assertEqual, eventually, reject, settled, test } from "./harness.mjs";
import { TA } from "./editor-page.mjs";
import {
  activeTabName,
  clickTab,
  closeTabNamed,
  editorText,
  setEditorText,
  tabNames,
  toast,
  DEMO_TEXT,
} from "./app.mjs";

const newTabs = async (page, n) => {
  for (let i = 0; i < n; i++) await page.locator(".tab-new").click();
};

test("tabs: new tabs are numbered and become active; clicks, digits and cycling select", async ({ page }) => {
  await newTabs(page, 2);
  await eventually(() => tabNames(page), ["App.tsx", "untitled-1.txt", "untitled-2.txt"], "names");
  await eventually(() => activeTabName(page), "untitled-2.txt", "active after new");
  await page.keyboard.press("Control+n");
  await eventually(() => activeTabName(page), "untitled-3.txt", "Mod+N");
  await page.keyboard.press("Control+w");
  const steps = [
    ["click", () => clickTab(page, "App.tsx"), "App.tsx"],
    ["Ctrl+Shift+Tab wraps to the last", () => page.keyboard.press("Control+Shift+Tab"), "untitled-2.txt"],
    ["Ctrl+Tab on the last wraps to the first", () => page.keyboard.press("Control+Tab"), "App.tsx"],
    ["Ctrl+Tab", () => page.keyboard.press("Control+Tab"), "untitled-1.txt"],
    ["Mod+3", () => page.keyboard.press("Control+3"), "untitled-2.txt"],
    ["Mod+5 with three tabs does nothing", () => page.keyboard.press("Control+5"), "untitled-2.txt"],
    ["Mod+1", () => page.keyboard.press("Control+1"), "App.tsx"],
  ];
  for (const [what, act, expected] of steps) {
    await act();
    await eventually(() => activeTabName(page), expected, what);
  }
  await eventually(() => editorText(page), DEMO_TEXT, "the demo tab's text");
  const labels = await page.locator(".tab .lang-dot").evaluateAll((els) => els.map((e) => e.dataset.language));
  assertEqual(labels, ["TypeScript React", "Plain Text", "Plain Text"], "language dots");
});

test("tabs: each tab keeps its own text; the status bar follows the active tab", async ({ page }) => {
  await newTabs(page, 1);
  await setEditorText(page, "hello");
  await eventually(
    async () => !!(await page.locator(".statusbar").innerText()).includes("● modified"),
    true,
    "modified mark",
  );
  await eventually(() => page.locator(".tab.active.dirty").count(), 1, "dirty mark on the tab");
  await clickTab(page, "App.tsx");
  await eventually(() => editorText(page), DEMO_TEXT, "demo text");
  await eventually(async () => !!(await page.locator(".statusbar").innerText()).includes("saved"), true, "saved mark");
  await clickTab(page, "untitled-1.txt");
  await eventually(() => editorText(page), "hello", "new tab's text");
});

test("tabs: closing the inactive keeps the active; closing the active selects the last", async ({ page }) => {
  await newTabs(page, 3);
  await clickTab(page, "untitled-1.txt");
  await closeTabNamed(page, "untitled-2.txt");
  await eventually(
    () => tabNames(page),
    ["App.tsx", "untitled-1.txt", "untitled-3.txt"],
    "after closing an inactive tab",
  );
  await eventually(() => activeTabName(page), "untitled-1.txt", "active kept");
  await closeTabNamed(page, "untitled-1.txt");
  await eventually(() => activeTabName(page), "untitled-3.txt", "last tab active");
});

test("tabs: closing the last tab leaves one empty untitled-1.txt, also after five new tabs", async ({ page }) => {
  let asked = 0;
  page.on("dialog", (d) => (asked++, d.accept()));
  await newTabs(page, 5);
  for (let i = 0; i < 6; i++) await page.keyboard.press("Control+w");
  await eventually(() => tabNames(page), ["untitled-1.txt"], "tabs");
  await eventually(() => editorText(page), "", "text");
  assertEqual(asked, 0, "questions for clean tabs");
  await page.locator(".tab-new").click();
  await eventually(() => activeTabName(page), "untitled-6.txt", "the name counter is untouched");
});

test.each([
  { answer: "dismiss", kept: true },
  { answer: "accept", kept: false },
])("tabs: closing a dirty tab asks (browser confirmation, {answer})", async ({ page }, row) => {
  const messages = [];
  page.on(
    "dialog",
    (d) => (messages.push([d.type(), d.message()]), row.answer === "accept" ? d.accept() : d.dismiss()),
  );
  await newTabs(page, 1);
  await setEditorText(page, "keep me");
  await page.keyboard.press("Control+w");
  await eventually(() => messages.length, 1, "questions");
  assertEqual(messages[0], ["confirm", '"untitled-1.txt" has unsaved changes. Close without saving?'], "question");
  await eventually(() => tabNames(page), row.kept ? ["App.tsx", "untitled-1.txt"] : ["App.tsx"], "tabs");
  if (row.kept) assertEqual(await editorText(page), "keep me", "text kept");
});

test.each([
  { answer: "Cancel", kept: true, toast: null },
  { answer: "Discard Changes", kept: false, toast: null },
  { answer: null, kept: true, toast: null },
  { answer: reject("dialog unavailable"), kept: true, toast: "Close failed — dialog unavailable" },
])(
  "desktop: closing a dirty tab asks the shell's message dialog (answer {answer})",
  async ({ page, shell }, row) => {
    shell.answer("analyze_drop", null);
    shell.dialogAnswer(row.answer);
    await newTabs(page, 1);
    await setEditorText(page, "x");
    const id = Number(await page.locator(".tab.active").getAttribute("data-tab-id"));
    await page.keyboard.press("Control+w");
    await eventually(() => shell.dialogs.length, 1, "dialogs");
    await settled(page); // the answer has reached the page
    assertEqual(
      shell.dialogs[0],
      {
        kind: "message",
        options: {
          message: '"untitled-1.txt" has unsaved changes. Close without saving?',
          title: "Unsaved changes",
          kind: "warning",
          buttons: ["Discard Changes", "Cancel"],
        },
      },
      "dialog",
    );
    await eventually(() => tabNames(page), row.kept ? ["App.tsx", "untitled-1.txt"] : ["App.tsx"], "tabs");
    await eventually(() => toast(page), row.toast, "toast");
    await eventually(() => shell.callsOf("analyze_drop").map((c) => c.args), row.kept ? [] : [{ id }], "analyze_drop");
  },
  { shell: "fake" },
);

test(
  "desktop: closing a clean tab drops its analyzer without waiting; a failure is ignored",
  async ({ page, shell }) => {
    shell.answer("analyze_drop", () => {
      throw "no such tab";
    });
    await newTabs(page, 2);
    await closeTabNamed(page, "untitled-1.txt");
    await shell.waitForCalls("analyze_drop");
    await eventually(() => shell.callsOf("analyze_drop")[0].args, { id: 2 }, "args");
    await eventually(() => tabNames(page), ["App.tsx", "untitled-2.txt"], "tabs");
    assertEqual(shell.dialogs.length, 0, "dialogs");
  },
  { shell: "fake" },
);

/**
 * Whether a string of at least `size` bytes that contains `needle` is still reachable in the page
 * after a full collection (a short string cut from a longer one holds the longer one, and counts).
 */
async function reachable(page, needle, size) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("HeapProfiler.collectGarbage");
    const chunks = [];
    cdp.on("HeapProfiler.addHeapSnapshotChunk", (p) => chunks.push(p.chunk));
    await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
    const snap = JSON.parse(chunks.join(""));
    const { node_fields: fields, node_types: types } = snap.snapshot.meta;
    const [type, name, selfSize] = [fields.indexOf("type"), fields.indexOf("name"), fields.indexOf("self_size")];
    const stringType = types[0].indexOf("string");
    for (let i = 0; i < snap.nodes.length; i += fields.length) {
      const n = snap.nodes;
      if (n[i + type] === stringType && n[i + selfSize] >= size && snap.strings[n[i + name]].includes(needle))
        return true;
    }
    return false;
  } finally {
    await cdp.detach();
  }
}

test(
  "desktop: a closed tab's text is no longer held by the page (after typing in it and opening it again)",
  async ({ page, shell }) => {
    const text = Array.from({ length: 5000 }, (_, i) => `kept_${i} = "closed-tab-mark ${i}"`).join("\n");
    const rows = (t, first = 0, count = 200) => {
      const lines = t.split("\n");
      const shown = lines
        .slice(first, first + count)
        .map((l, k) => ({ line: first + k, spans: [{ text: l, role: "plain" }] }));
      return { total_lines: lines.length, rows: shown };
    };
    let generation = 0;
    shell.answer("read_file", (a) => ({
      path: a.path,
      text,
      language: "Python",
      eol: "LF",
      encoding: "UTF-8",
      plan: rows(text),
      limited: false,
    }));
    shell.answer("analyze", (a) => ({
      plan: rows(a.text, a.first, a.count),
      diagnostics: [],
      generation: ++generation,
      limited: false,
    }));
    shell
      .answer("analyze_rows", null)
      .answer("analyze_drop", null)
      .answer("ext_diagnostics", null)
      .answer("style_diags", null);
    for (let round = 0; round < 2; round++) {
      shell.dialogAnswer("/w/big.py");
      await page.keyboard.press("Control+o");
      await eventually(() => editorText(page).then((t) => t.length), text.length, "opened");
      await page.locator(TA).focus();
      await page.keyboard.type("xy");
      await page.keyboard.press("Backspace");
      await eventually(() => editorText(page).then((t) => t.length), text.length + 1, "typed");
      await eventually(() => shell.callsOf("analyze").length > round, true, "analysed");
      shell.dialogAnswer("Discard Changes");
      await page.keyboard.press("Control+w");
      await eventually(() => tabNames(page), ["App.tsx"], "closed");
      await settled(page);
    }
    assert(!(await reachable(page, "closed-tab-mark", text.length / 2)), "the closed tab's text is still reachable");
  },
  { shell: "fake", timeoutMs: 60000 },
);
