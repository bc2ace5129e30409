// Escape closes what lies on top: an open menu, the Convert panel, a settings dialog (as its
// Cancel: nothing is saved), the selection bubble; one Escape closes one thing. A settings dialog
// never opens over another from the palette.
import { assertEqual, eventually, settled, test } from "./harness.mjs";
import { editorText, openMenu, runMenu, storageValue } from "./app.mjs";
import { docState, select, setText } from "./editor-page.mjs";

const shown = (page, css) => page.locator(css).count();

const fromMenu = (category, title) => (page) => runMenu(page, category, title);
const modelField = (page) =>
  page.locator(".modal.assist-settings .field-row", { has: page.locator('span:text-is("Model")') }).locator("input");

const LAYERS = [
  { name: "an open menu", css: ".menu-list", open: (page) => openMenu(page, "Edit") },
  { name: "the Convert panel", css: ".convert-panel", open: fromMenu("Convert", "Convert…") },
  { name: "Language Packages", css: ".modal.langpacks", open: fromMenu("View", "Language Packages…") },
  {
    name: "the Convert panel, from one of its fields (the first Escape closes the field's list)",
    css: ".convert-panel",
    open: async (page) => {
      await runMenu(page, "Convert", "Convert…");
      await page.locator(".convert-panel input[placeholder='Case']").click();
      await page.locator(".combo-list").waitFor();
      await page.keyboard.press("Escape");
      await eventually(() => shown(page, ".combo-list"), 0, "the field's list closed");
    },
  },
  {
    name: "AI Assist Settings, unsaved",
    css: ".modal.assist-settings",
    open: async (page) => {
      await runMenu(page, "Assist", "AI Assist Settings…");
      await modelField(page).fill("typed-but-cancelled");
    },
    after: async (page) => {
      assertEqual((await storageValue(page, "vorpane-assist")) ?? "", "", "nothing stored");
      await runMenu(page, "Assist", "AI Assist Settings…");
      await eventually(
        async () => (await modelField(page).inputValue()) !== "typed-but-cancelled",
        true,
        "the typed model was not kept",
      );
    },
  },
];

test.each(LAYERS)("escape: closes {name}", async ({ page }, row) => {
  await row.open(page);
  await eventually(() => shown(page, row.css), 1, "open");
  await page.keyboard.press("Escape");
  await eventually(() => shown(page, row.css), 0, "closed by Escape");
  await row.after?.(page);
});

test(
  "escape: closes Lint Settings as Cancel, saving nothing",
  async ({ page, shell }) => {
    await runMenu(page, "Format", "Lint Settings…");
    const dialog = page.locator(".modal.lint-settings");
    await dialog.waitFor();
    await dialog.locator("input[type=checkbox]").first().uncheck();
    await page.keyboard.press("Escape");
    await eventually(() => dialog.count(), 0, "closed by Escape");
    await settled(page);
    assertEqual(shell.callsOf("set_lint_config").length, 0, "nothing saved");
  },
  { shell: "fake", setup: (s) => s.answer("lint_config", {}).answer("set_lint_config", null) },
);

test("escape: hides the selection bubble and keeps the selection", async ({ page }) => {
  await setText(page, "alpha beta");
  await select(page, 0, 5);
  await page.keyboard.press("Shift+ArrowRight");
  await page.locator(".sel-bubble").waitFor();
  await page.keyboard.press("Escape");
  await eventually(() => shown(page, ".sel-bubble"), 0, "the bubble gone");
  const s = await docState(page);
  assertEqual([s.start, s.end], [0, 6], "the selection kept");
});

test("escape: the closed bubble stays closed over the same selection, and comes back with another", async ({
  page,
}) => {
  await setText(page, "alpha beta gamma");
  await select(page, 0, 5);
  await page.keyboard.press("Shift+ArrowRight");
  await page.locator(".sel-bubble").waitFor();
  await page.keyboard.press("Escape");
  await eventually(() => shown(page, ".sel-bubble"), 0, "closed");
  // A notification of the same selection coming late, and a scroll, leave it closed.
  await page.evaluate(() => {
    document.dispatchEvent(new Event("selectionchange"));
    document.querySelector(".ed-main .ed-scroll").dispatchEvent(new Event("scroll"));
  });
  await settled(page);
  assertEqual(await shown(page, ".sel-bubble"), 0, "still closed");
  await page.keyboard.press("Shift+ArrowRight");
  await page.locator(".sel-bubble").waitFor();
});

test("escape: one Escape closes the menu opened over the Convert panel, the next the panel", async ({ page }) => {
  await runMenu(page, "Convert", "Convert…");
  await openMenu(page, "View");
  await page.keyboard.press("Escape");
  await eventually(() => shown(page, ".menu-list"), 0, "the menu closed");
  assertEqual(await shown(page, ".convert-panel"), 1, "the panel stays");
  await page.keyboard.press("Escape");
  await eventually(() => shown(page, ".convert-panel"), 0, "then the panel");
});

test.each([
  { first: ["Format", "Lint Settings…"], other: "AI Assist Settings…" },
  { first: ["View", "Language Packages…"], other: "Lint Settings…" },
  { first: ["Assist", "AI Assist Settings…"], other: "Language Packages…" },
])(
  "escape: with {first} open the palette cannot open {other} over it",
  async ({ page }, row) => {
    await runMenu(page, ...row.first);
    await eventually(() => shown(page, ".modal"), 1, "the first dialog");
    await page.keyboard.press("Control+k");
    await page.keyboard.type(row.other);
    await page.keyboard.press("Enter");
    await settled(page);
    assertEqual(await shown(page, ".modal"), 1, "still one dialog");
    assertEqual(await shown(page, ".palette"), 0, "no palette under the dialog");
  },
  { shell: "fake", setup: (s) => s.answer("lint_config", {}) },
);

test.each([
  { name: "Lint Settings", title: "Lint Settings" },
  { name: "Language Packages", title: "Language Packages" },
  { name: "AI Assist Settings", title: "AI Assist Settings" },
])(
  "escape: {name} opened from the palette keeps the keys from the text under it, and gives them back",
  async ({ page }, row) => {
    await setText(page, "alpha\nbeta\n");
    await select(page, 6, 10);
    await page.keyboard.press("Control+k");
    await page.locator(".palette input").waitFor();
    await page.keyboard.type(row.title);
    await page.keyboard.press("Enter");
    await eventually(() => shown(page, ".modal"), 1, "the dialog");
    // A second command typed over the dialog, as if the palette had opened: none of it is text.
    await page.keyboard.press("Control+k");
    await page.keyboard.type("Lint Settings");
    await page.keyboard.press("Enter");
    await settled(page);
    assertEqual(await editorText(page), "alpha\nbeta\n", "the text under the dialog untouched");
    await page.keyboard.press("Escape");
    await eventually(() => shown(page, ".modal"), 0, "closed by Escape");
    await page.keyboard.type("B");
    await eventually(() => editorText(page), "alpha\nB\n", "the next key goes to the editor, over its selection");
  },
  { shell: "fake", setup: (s) => s.answer("lint_config", {}) },
);
