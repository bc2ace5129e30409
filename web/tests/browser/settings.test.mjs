// Settings in local storage: theme, zoom, word wrap, the on-save switches and the dock width.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { menuEntries, rootStyle, runMenu, storageValue } from "./app.mjs";

const theme = (page) => page.evaluate(() => document.documentElement.getAttribute("data-theme"));
const dockWidth = (page) => page.locator(".dock").evaluate((e) => e.getBoundingClientRect().width);

test("settings: the theme choice is applied, stored and kept across a reload", async ({ page, gotoApp }) => {
  await eventually(() => theme(page), "cobalt", "default theme");
  await eventually(() => storageValue(page, "vorpane-theme"), "cobalt", "stored at mount");
  await page.selectOption(".theme-select", { label: "Nord" });
  await eventually(() => theme(page), "nord", "applied");
  await eventually(() => storageValue(page, "vorpane-theme"), "nord", "stored");
  await eventually(
    async () => !!((await page.locator(".statusbar .theme-id").textContent()) === "nord"),
    true,
    "status bar",
  );
  await gotoApp();
  await eventually(() => theme(page), "nord", "after reload");
  await eventually(() => page.locator(".theme-select").inputValue(), "nord", "choice after reload");
});

test("settings: the theme choice lists the categories in order with their themes", async ({ page }) => {
  const groups = await page
    .locator(".theme-select optgroup")
    .evaluateAll((gs) => gs.map((g) => [g.label, [...g.querySelectorAll("option")].map((o) => o.value)]));
  assertEqual(
    groups.map((g) => g[0]),
    ["Dark", "Extreme & Retro", "Light & Clean", "Vibrant", "Elegant & Editorial"],
    "categories",
  );
  assertEqual(
    groups[0][1],
    ["abyss", "cobalt", "dracula", "forest", "graphite", "midnight", "mocha", "navy", "nord", "plum", "rosepine"],
    "Dark",
  );
  assertEqual(groups.flatMap((g) => g[1]).length, 44, "themes");
});

test.each([
  { stored: { "vorpane-zoom": "2" }, fs: "13px", lh: "21px", dock: 220, theme: "cobalt" },
  { stored: { "vorpane-zoom": "abc", "vorpane-dock-w": "100" }, fs: "13px", lh: "21px", dock: 220, theme: "cobalt" },
  { stored: { "vorpane-zoom": "1.5", "vorpane-dock-w": "300" }, fs: "20px", lh: "32px", dock: 300, theme: "cobalt" },
  {
    stored: { "vorpane-zoom": "0.7", "vorpane-dock-w": "560", "vorpane-theme": "" },
    fs: "9px",
    lh: "15px",
    dock: 560,
    theme: "cobalt",
  },
  {
    stored: { "vorpane-zoom": "", "vorpane-dock-w": "1e9", "vorpane-theme": "ink" },
    fs: "13px",
    lh: "21px",
    dock: 220,
    theme: "ink",
  },
  {
    stored: { "vorpane-zoom": "Infinity", "vorpane-dock-w": "abc" },
    fs: "13px",
    lh: "21px",
    dock: 220,
    theme: "cobalt",
  },
])(
  "settings: stored values {stored} start as their value or the default",
  async ({ page }, row) => {
    await eventually(
      async () => [await rootStyle(page, "--ed-fs"), await rootStyle(page, "--ed-lh")],
      [row.fs, row.lh],
      "editor metrics",
    );
    await eventually(() => dockWidth(page), row.dock, "dock width");
    await eventually(() => theme(page), row.theme, "theme");
    const font = await page
      .locator("textarea.editor")
      .evaluate((e) => [getComputedStyle(e).fontSize, getComputedStyle(e).lineHeight]);
    assertEqual(font, [row.fs, row.lh], "editor font");
  },
  (row) => ({ storage: row.stored }),
);

test.each([
  { start: "1.75", keys: ["Control+Equal"], zoom: "1.8", fs: "23px" },
  { start: "1.7", keys: ["Control+Equal", "Control+Equal", "Control+Equal"], zoom: "1.8", fs: "23px" },
  { start: "0.7", keys: ["Control+Minus"], zoom: "0.7", fs: "9px" },
  { start: "1.1", keys: ["Control+Equal"], zoom: "1.2", fs: "16px" },
  { start: "1.1", keys: ["Control+Shift+Equal"], zoom: "1.2", fs: "16px" },
  { start: "1.6", keys: ["Control+0"], zoom: "1", fs: "13px" },
])(
  "settings: zoom from {start} with {keys}",
  async ({ page }, row) => {
    for (const k of row.keys) await page.keyboard.press(k);
    await eventually(() => storageValue(page, "vorpane-zoom"), row.zoom, "stored zoom");
    await eventually(() => rootStyle(page, "--ed-fs"), row.fs, "font size");
  },
  (row) => ({ storage: { "vorpane-zoom": row.start } }),
);

test("settings: switches flip, show in the menu titles and are stored as 1 or 0", async ({ page }) => {
  const titles = async () => (await menuEntries(page, "Format")).map((e) => e.title).filter((t) => t.includes(":"));
  await eventually(() => titles(), ["Format on Save: Off", "Fix Lints on Save: On", "Style Warnings: On"], "defaults");
  await runMenu(page, "Format", "Format on Save: Off");
  await runMenu(page, "Format", "Fix Lints on Save: On");
  await runMenu(page, "Format", "Style Warnings: On");
  await eventually(() => titles(), ["Format on Save: On", "Fix Lints on Save: Off", "Style Warnings: Off"], "flipped");
  await eventually(
    () =>
      page.evaluate(() =>
        ["vorpane-format-on-save", "vorpane-fix-on-save", "vorpane-style-lint"].map((k) => localStorage.getItem(k)),
      ),
    ["1", "0", "0"],
    "stored",
  );
  const wrapOf = () => page.locator("textarea.editor").getAttribute("wrap");
  await eventually(() => wrapOf(), "off", "wrap off");
  await page.keyboard.press("Alt+z");
  await eventually(async () => [await wrapOf(), await storageValue(page, "vorpane-wrap")], ["soft", "1"], "wrap on");
  await runMenu(page, "View", "Toggle Word Wrap");
  await eventually(
    async () => [await wrapOf(), await storageValue(page, "vorpane-wrap")],
    ["off", "0"],
    "wrap off again",
  );
});

test(
  "settings: stored switches are read at start",
  async ({ page }) => {
    const titles = (await menuEntries(page, "Format")).map((e) => e.title).filter((t) => t.includes(":"));
    assertEqual(titles, ["Format on Save: On", "Fix Lints on Save: On", "Style Warnings: Off"], "titles");
    await eventually(() => page.locator("textarea.editor").getAttribute("wrap"), "soft", "wrap");
  },
  {
    storage: {
      "vorpane-format-on-save": "1",
      "vorpane-fix-on-save": "yes",
      "vorpane-style-lint": "0",
      "vorpane-wrap": "1",
    },
  },
);

test(
  "settings: without storage every setting starts at its default and changes still apply",
  async ({ page }) => {
    await eventually(() => theme(page), "cobalt", "theme");
    await eventually(() => rootStyle(page, "--ed-fs"), "13px", "zoom");
    await page.selectOption(".theme-select", "dracula");
    await page.keyboard.press("Control+Equal");
    await eventually(async () => [await theme(page), await rootStyle(page, "--ed-fs")], ["dracula", "14px"], "applied");
  },
  {
    setupPage: (page) =>
      page.addInitScript(() => {
        Object.defineProperty(window, "localStorage", {
          get() {
            throw new DOMException("storage is off", "SecurityError");
          },
        });
      }),
  },
);

test.each([
  { name: "far left stops at 140", dx: -600, width: 140 },
  { name: "far right stops at 560", dx: 900, width: 560 },
  { name: "a small move", dx: 37, width: 257 },
])("settings: dragging the dock edge, {name}", async ({ page }, row) => {
  const handle = page.locator(".dock-resizer");
  await eventually(() => handle.getAttribute("title"), "Drag to resize", "tooltip");
  const box = await handle.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + 100;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + row.dx / 2, y, { steps: 3 });
  await eventually(
    () => page.evaluate(() => document.documentElement.classList.contains("resizing")),
    true,
    "column-resize cursor while dragging",
  );
  await page.mouse.move(x + row.dx, y, { steps: 3 });
  await page.mouse.up();
  await eventually(() => dockWidth(page), row.width, "width");
  await eventually(() => storageValue(page, "vorpane-dock-w"), String(row.width), "stored");
  await eventually(
    () => page.evaluate(() => document.documentElement.classList.contains("resizing")),
    false,
    "cursor restored",
  );
});

test("settings: the resizer shows only with the dock", async ({ page }) => {
  await page.locator(".rail-button[title=Files]").click();
  await eventually(() => page.locator(".dock, .dock-resizer").count(), 0, "hidden");
  await page.locator(".rail-button[title=Outline]").click();
  await eventually(() => page.locator(".dock-resizer").count(), 1, "shown with the outline");
});
