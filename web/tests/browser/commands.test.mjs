// The command table from the user's side: menus, the palette and the window's keys, and the
// focus after a command.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { activeTabName, menuEntries, openMenu, runMenu, setEditorText, storageValue, tabNames, toast } from "./app.mjs";

const paletteTitles = (page) => page.locator(".palette-row .palette-title").allTextContents();
const highlighted = (page) => page.locator(".palette-row.hi .palette-title").textContent();
const focusIsEditor = (page) => page.evaluate(() => document.activeElement?.matches("textarea.editor") ?? false);
const openPalette = async (page) => {
  await page.keyboard.press("Control+k");
  await page.locator(".palette input").waitFor();
};

test("palette: opens focused on its input and lists all 34 commands in table order", async ({ page }) => {
  await openPalette(page);
  const input = page.locator(".palette input");
  await eventually(() => input.evaluate((e) => e === document.activeElement), true, "input focused");
  await eventually(() => input.getAttribute("placeholder"), "Type a command…", "placeholder");
  await eventually(async () => (await paletteTitles(page)).length, 34, "rows");
  const titles = await paletteTitles(page);
  assertEqual(titles.slice(0, 3), ["New File", "Open File…", "Open Folder…"], "first rows");
  assertEqual(titles[33], "AI Assist Settings…", "last row");
  const row = page.locator(".palette-row", { has: page.locator('.palette-title:text-is("Save As…")') });
  await eventually(() => row.locator(".palette-cat").textContent(), "File", "category");
  await eventually(() => row.locator(".kbd").textContent(), "Ctrl+Shift+S", "shortcut");
  await eventually(() => row.getAttribute("aria-disabled"), "true", "disabled without the shell");
  await eventually(() => page.locator(".palette-foot").innerText(), "↑↓ navigate\n⏎ run\nesc close", "footer");
  await eventually(() => page.locator(".palette-button .kbd").textContent(), "Ctrl+K", "key cap of the palette button");
});

test("palette: the query ranks by gaps; arrows stop at the ends; the highlight returns to the top", async ({
  page,
}) => {
  await openPalette(page);
  await page.keyboard.type("fmt");
  await eventually(async () => (await paletteTitles(page))[0], "Format Document", "best match first");
  const titles = await paletteTitles(page);
  assert(!titles.includes("Find"), "a title without the letters in order is dropped");
  await page.keyboard.press("ArrowUp");
  await eventually(() => highlighted(page), titles[0], "not above the first");
  for (let i = 0; i < titles.length + 2; i++) await page.keyboard.press("ArrowDown");
  await eventually(() => highlighted(page), titles[titles.length - 1], "not past the last");
  await page.keyboard.type("x");
  await eventually(() => page.locator(".palette-row").innerText(), "—\nNo matching command", "no row");
  await page.keyboard.press("Backspace");
  await eventually(() => highlighted(page), "Format Document", "highlight back on the first row");
  await page.locator(".palette-row").nth(1).hover();
  await eventually(() => highlighted(page), titles[1], "the pointer highlights");
});

test("palette: Enter runs the highlighted command, closes, and gives the editor the focus", async ({ page }) => {
  await openPalette(page);
  await page.keyboard.type("zoom in");
  await page.keyboard.press("Enter");
  await eventually(() => page.locator(".palette").count(), 0, "closed");
  await eventually(() => storageValue(page, "vorpane-zoom"), "1.1", "ran");
  await eventually(() => focusIsEditor(page), true, "focus");
  // A click runs the clicked row.
  await openPalette(page);
  await page.keyboard.type("new file");
  await page.locator(".palette-row").first().click();
  await eventually(() => tabNames(page), ["App.tsx", "untitled-1.txt"], "clicked row ran");
  await eventually(() => focusIsEditor(page), true, "focus after a click");
});

test("palette: a disabled row does nothing; Escape, the scrim and Ctrl+K close it", async ({ page }) => {
  await openPalette(page);
  await page.keyboard.type("open file");
  await eventually(() => highlighted(page), "Open File…", "highlighted");
  await page.keyboard.press("Enter");
  await eventually(() => page.locator(".palette").count(), 1, "still open");
  await page.keyboard.press("Escape");
  await eventually(() => page.locator(".palette").count(), 0, "Escape closes");
  await eventually(() => focusIsEditor(page), true, "focus back");
  await openPalette(page);
  await page.mouse.click(10, 700);
  await eventually(() => page.locator(".palette").count(), 0, "scrim closes");
  await openPalette(page);
  await page.keyboard.press("Control+k");
  await eventually(() => page.locator(".palette").count(), 0, "Ctrl+K closes");
  await page.locator(".palette-button").click();
  await eventually(() => page.locator(".palette").count(), 1, "the button opens");
});

test("menus: each lists its category with the labels of its keys; one open at a time; outside closes", async ({
  page,
}) => {
  await openMenu(page, "Edit");
  const shortcuts = await page
    .locator(".menu-list .menu-item")
    .evaluateAll((els) =>
      els.map((e) => [e.querySelector("span").textContent, e.querySelector(".shortcut")?.textContent ?? null]),
    );
  assertEqual(
    shortcuts,
    [
      ["Undo", "Ctrl+Z"],
      ["Redo", "Ctrl+Shift+Z"],
      ["Find", "Ctrl+F"],
      ["Replace", "Ctrl+Alt+F"],
      ["Select All Occurrences", "Ctrl+Shift+L"],
      ["Go to Line…", "Ctrl+G"],
    ],
    "Edit",
  );
  await openMenu(page, "View");
  await eventually(() => page.locator(".menu-list").count(), 1, "one list");
  await page.mouse.click(600, 500);
  await eventually(() => page.locator(".menu-list").count(), 0, "outside press closes");
  assertEqual(
    (await menuEntries(page, "Convert")).map((e) => e.title),
    ["Convert…", "Convert JSON → YAML", "Base64 Decode", "SHA-256 Hash"],
    "Convert",
  );
  await eventually(() => page.locator(".tab-new").getAttribute("title"), "New file (Ctrl+N)", "tooltip of +");
  await eventually(
    () => page.locator(".optionsbar .opt-button", { hasText: "Format" }).getAttribute("title"),
    "Alt+Shift+F",
    "tooltip of Format",
  );
});

// Commands whose effect shows on the page, each run from its menu, from the palette and from
// its key (where it has one). `reset` undoes the effect between the three routes.
const ROUTES = [
  {
    id: "file.new",
    menu: "File",
    title: "New File",
    key: "Control+n",
    effect: async (page) => (await tabNames(page)).length,
    before: 1,
    after: 2,
    reset: (page) => page.keyboard.press("Control+w"),
  },
  {
    id: "file.close",
    menu: "File",
    title: "Close Tab",
    key: "Control+w",
    setup: (page) => page.locator(".tab-new").click(),
    effect: async (page) => (await tabNames(page)).length,
    before: 2,
    after: 1,
  },
  {
    id: "edit.undo",
    menu: "Edit",
    title: "Undo",
    key: "Control+z",
    setup: async (page) => (await page.locator(".tab-new").click(), setEditorText(page, "typed")),
    effect: (page) => page.locator("textarea.editor").inputValue(),
    before: "typed",
    after: "",
  },
  {
    id: "view.wrap",
    menu: "View",
    title: "Toggle Word Wrap",
    key: "Alt+z",
    effect: (page) => storageValue(page, "vorpane-wrap"),
    before: null,
    after: "1",
    reset: (page) =>
      page.evaluate(() => localStorage.removeItem("vorpane-wrap")).then(() => page.keyboard.press("Alt+z")),
  },
  {
    id: "view.zoomIn",
    menu: "View",
    title: "Zoom In",
    key: "Control+=",
    effect: (page) => storageValue(page, "vorpane-zoom"),
    before: null,
    after: "1.1",
    reset: (page) =>
      page.keyboard.press("Control+0").then(() => page.evaluate(() => localStorage.removeItem("vorpane-zoom"))),
  },
  {
    id: "view.zoomOut",
    menu: "View",
    title: "Zoom Out",
    key: "Control+-",
    effect: (page) => storageValue(page, "vorpane-zoom"),
    before: null,
    after: "0.9",
    reset: (page) =>
      page.keyboard.press("Control+0").then(() => page.evaluate(() => localStorage.removeItem("vorpane-zoom"))),
  },
  {
    id: "view.zoomReset",
    menu: "View",
    title: "Reset Zoom",
    key: "Control+0",
    setup: (page) => page.keyboard.press("Control+="),
    effect: (page) => storageValue(page, "vorpane-zoom"),
    before: "1.1",
    after: "1",
  },
  {
    id: "view.files",
    menu: "View",
    title: "Show Files",
    effect: (page) => page.locator(".dock").count(),
    before: 1,
    after: 0,
  },
  {
    id: "view.outline",
    menu: "View",
    title: "Show Outline",
    effect: (page) =>
      page
        .locator(".dock-head")
        .first()
        .textContent()
        .catch(() => null),
    before: "Files",
    after: "Outline",
  },
  {
    id: "format.document",
    menu: "Format",
    title: "Format Document",
    key: "Alt+Shift+f",
    setup: async (page) => (await page.locator(".tab-new").click(), setEditorText(page, "a  \n\n")),
    effect: (page) => page.locator("textarea.editor").inputValue(),
    before: "a  \n\n",
    after: "a\n",
  },
  {
    id: "format.onSave",
    menu: "Format",
    title: "Format on Save: Off",
    effect: (page) => storageValue(page, "vorpane-format-on-save"),
    before: null,
    after: "1",
  },
  {
    id: "lint.onSave",
    menu: "Format",
    title: "Fix Lints on Save: On",
    effect: (page) => storageValue(page, "vorpane-fix-on-save"),
    before: null,
    after: "0",
  },
  {
    id: "lint.style",
    menu: "Format",
    title: "Style Warnings: On",
    effect: (page) => storageValue(page, "vorpane-style-lint"),
    before: null,
    after: "0",
  },
  {
    id: "lint.settings",
    menu: "Format",
    title: "Lint Settings…",
    effect: (page) => toast(page),
    before: null,
    after: "Lint settings need the desktop app",
  },
  {
    id: "convert.open",
    menu: "Convert",
    title: "Convert…",
    effect: (page) => page.locator(".opt-button.on", { hasText: "Convert" }).count(),
    before: 0,
    after: 1,
  },
  {
    id: "convert.base64",
    menu: "Convert",
    title: "Base64 Decode",
    setup: async (page) => (await page.locator(".tab-new").click(), setEditorText(page, "aGk=")),
    effect: (page) => page.locator("textarea.editor").inputValue(),
    before: "aGk=",
    after: "hi",
  },
  {
    id: "convert.sha256",
    menu: "Convert",
    title: "SHA-256 Hash",
    effect: (page) => toast(page),
    before: null,
    after: "Convert failed — available in the app",
  },
  {
    id: "assist.explain",
    menu: "Assist",
    title: "Explain Selection",
    key: "Control+e",
    effect: (page) => toast(page),
    before: null,
    after: "AI Assist needs the desktop app",
  },
];

for (const route of ["menu", "palette", "key"]) {
  test.each(ROUTES.filter((r) => route !== "key" || r.key))(
    `every command: {id} from its ${route}`,
    async ({ page }, row) => {
      await row.setup?.(page);
      await eventually(() => row.effect(page), row.before, "before");
      if (route === "menu") await runMenu(page, row.menu, row.title);
      else if (route === "palette") {
        await openPalette(page);
        await page.keyboard.type(row.title);
        await eventually(() => highlighted(page), row.title, "highlighted");
        await page.keyboard.press("Enter");
      } else {
        await page.locator("textarea.editor").focus();
        await page.keyboard.press(row.key);
      }
      await eventually(() => row.effect(page), row.after, "after");
      if (route !== "key" && !["view.files", "view.outline", "file.close"].includes(row.id)) {
        await eventually(() => focusIsEditor(page), true, "focus back in the editor");
      }
    },
  );
}

test("menus: after an entry runs, the editor has the focus and typing goes to it", async ({ page }) => {
  await runMenu(page, "File", "New File");
  await page.keyboard.type("hi");
  await eventually(() => page.locator("textarea.editor").inputValue(), "hi", "typed into the editor");
  await eventually(() => activeTabName(page), "untitled-1.txt", "new tab");
});
