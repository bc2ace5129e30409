// A plain browser: the page runs without the desktop shell.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { DEMO_TEXT, editorText, menuEntries, runMenu, setEditorText, statusBar, tabNames, toast } from "./app.mjs";

test("preview start-up: the demo document, no back end, file entries disabled", async ({ page }) => {
  const requests = [];
  page.on("request", (r) => requests.push(new URL(r.url()).pathname));
  await eventually(() => page.evaluate(() => "__VORPANE__" in window), false, "shell present");
  await eventually(() => tabNames(page), ["App.tsx"], "tabs");
  await eventually(() => editorText(page), DEMO_TEXT, "demo text");
  await eventually(() => page.locator(".line-count").textContent(), "5 lines", "line count");
  const status = await statusBar(page);
  for (const part of ["unsaved", "UTF-8", "LF", "saved", "TypeScript React", "cobalt"])
    assert(status.includes(part), `status bar lacks ${part}: ${status}`);
  assertEqual(
    await menuEntries(page, "File"),
    [
      { title: "New File", enabled: true },
      { title: "Open File…", enabled: false },
      { title: "Open Folder…", enabled: false },
      { title: "Save", enabled: false },
      { title: "Save As…", enabled: false },
      { title: "Close Tab", enabled: true },
      { title: "Quit", enabled: false },
    ],
    "File menu",
  );
  // Disabled entries and their keys do nothing.
  await page.locator(".menu-name", { hasText: "File" }).click();
  await page.locator(".menu-item", { hasText: "Save As…" }).click({ force: true });
  await eventually(() => page.locator(".menu-list").count(), 1, "menu stays open after a disabled entry");
  await page.keyboard.press("Escape");
  for (const k of ["Control+o", "Control+s", "Control+Shift+o", "Control+Shift+s"]) await page.keyboard.press(k);
  await eventually(() => tabNames(page), ["App.tsx"], "tabs after file keys");
  await eventually(async () => !!(await page.getByText("Open a folder in the app.").isVisible()), true, "dock note");
  await eventually(() => page.locator(".dock button", { hasText: "Open Folder" }).count(), 0, "Open Folder button");
  const foreign = requests.filter((p) => !p.startsWith("/assets/") && p !== "/");
  assertEqual(foreign, [], "requests beyond the page's own files");
});

test.each([
  {
    via: "menu Format > Fix Lint Issues on a text tab",
    expected: "Fix Lint Issues needs the desktop app",
    run: async (page) => (await page.locator(".tab-new").click(), runMenu(page, "Format", "Fix Lint Issues")),
  },
  {
    via: "menu Format > Lint Settings…",
    expected: "Lint settings need the desktop app",
    run: (page) => runMenu(page, "Format", "Lint Settings…"),
  },
  {
    via: "menu Assist > Explain Selection",
    expected: "AI Assist needs the desktop app",
    run: (page) => runMenu(page, "Assist", "Explain Selection"),
  },
  {
    via: "menu Assist > Fix with AI",
    expected: "AI Assist needs the desktop app",
    run: (page) => runMenu(page, "Assist", "Fix with AI"),
  },
  { via: "key Mod+I", expected: "AI Assist needs the desktop app", run: (page) => page.keyboard.press("Control+i") },
  {
    via: "key Mod+Shift+E",
    expected: "AI Assist needs the desktop app",
    run: (page) => page.keyboard.press("Control+Shift+E"),
  },
])("preview toast via {via}", async ({ page }, row) => {
  await row.run(page);
  await eventually(() => toast(page), row.expected, "toast");
});

test(
  "preview: Fix Lint Issues on a TypeScript tab shows no desktop-app toast",
  async ({ page }) => {
    await runMenu(page, "Format", "Fix Lint Issues");
    // The page's own checker answers (its worker's first run loads the library files).
    await page.locator(".toast").waitFor({ timeout: 60000 });
    const told = await toast(page);
    assert(told !== "Fix Lint Issues needs the desktop app", `toast: ${told}`);
  },
  { timeoutMs: 90000 },
);

test(
  "toast: cleared 1800 ms after it was shown, also by an earlier message's clearing",
  async ({ page }) => {
    await page.clock.pauseAt(new Date("2026-01-01T00:00:10Z"));
    await runMenu(page, "Format", "Lint Settings…");
    await eventually(() => toast(page), "Lint settings need the desktop app", "first toast");
    await page.clock.runFor(1000);
    await runMenu(page, "Assist", "Explain Selection");
    await eventually(() => toast(page), "AI Assist needs the desktop app", "second toast");
    await page.clock.runFor(799);
    await eventually(() => toast(page), "AI Assist needs the desktop app", "just before the first clearing");
    await page.clock.runFor(2);
    await eventually(() => toast(page), null, "after the first clearing");
  },
  { clock: true },
);

test.each([
  {
    name: "base64 of the whole text",
    text: "aMOpbGxv",
    select: null,
    op: "Base64 Decode",
    text2: "héllo",
    toast: "Replaced",
  },
  {
    name: "base64 of the selection only",
    text: "x aGk= y",
    select: [2, 6],
    op: "Base64 Decode",
    text2: "x hi y",
    toast: "Replaced",
  },
  {
    name: "invalid base64",
    text: "@@@",
    select: null,
    op: "Base64 Decode",
    text2: "@@@",
    toast: /^Convert failed — .+/,
  },
  {
    name: "SHA-256 is for the app",
    text: "abc",
    select: null,
    op: "SHA-256 Hash",
    text2: "abc",
    toast: "Convert failed — available in the app",
  },
  {
    name: "JSON to YAML is for the app",
    text: "{}",
    select: null,
    op: "Convert JSON → YAML",
    text2: "{}",
    toast: "Convert failed — available in the app",
  },
])("preview conversion from the Convert menu: {name}", async ({ page }, row) => {
  await setEditorText(page, row.text);
  if (row.select) {
    await page.keyboard.press("Home");
    for (let i = 0; i < row.select[0]; i++) await page.keyboard.press("ArrowRight");
    for (let i = row.select[0]; i < row.select[1]; i++) await page.keyboard.press("Shift+ArrowRight");
  }
  await runMenu(page, "Convert", row.op);
  await eventually(
    async () => {
      const t = await toast(page);
      return row.toast instanceof RegExp ? row.toast.test(t ?? "") : t === row.toast;
    },
    true,
    `toast for ${row.op}`,
  );
  await eventually(() => editorText(page), row.text2, "text");
});

test("preview Format Document tidies locally, then finds nothing to do", async ({ page }) => {
  await setEditorText(page, "a  \t\nb\n\n\n");
  await page.locator(".opt-button", { hasText: "Format" }).click();
  await eventually(() => toast(page), "Formatted with tidy (preview)", "first format");
  await eventually(() => editorText(page), "a\nb\n", "tidied text");
  await page.keyboard.press("Alt+Shift+F");
  await eventually(() => toast(page), "Already formatted (tidy)", "second format");
});
