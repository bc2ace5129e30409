// The Convert panel, the language packages and the lint settings.
import { assert, assertEqual, eventually, reject, test, settled } from "./harness.mjs";
import { editorText, runMenu, storageValue, tabNames, toast } from "./app.mjs";
import { select, setText } from "./editor-page.mjs";

const panel = (page) => page.locator(".convert-panel");
const combo = (page, label) => panel(page).locator(`input[placeholder=${JSON.stringify(label)}]`);
const options = (page) => page.locator(".combo-list [role=option]").allTextContents();
const highlighted = (page) => page.locator(".combo-list [role=option][aria-selected=true]").textContent();

async function openConvert(page) {
  await page.locator(".optionsbar .opt-button", { hasText: "Convert" }).click();
  await panel(page).waitFor();
}

/** Picks an option of a group by typing part of its label and pressing Enter. */
async function pick(page, group, typed) {
  await combo(page, group).click();
  await page.keyboard.type(typed);
  await page.keyboard.press("Enter");
}

const DEMO_YAML = {
  version: "1",
  language: "YAML",
  eol: "LF",
  encoding: "UTF-8",
  plan: { total_lines: 1, rows: [{ line: 0, spans: [{ text: "a: 1", role: "plain" }] }] },
};

test(
  "convert: a selection is the input and only it is replaced",
  async ({ page, shell }) => {
    await setText(page, "hello world");
    await select(page, 0, 5);
    await openConvert(page);
    await eventually(
      () => panel(page).locator(".panel-head").locator("span, button").allTextContents(),
      ["Convert", "selection · 5 chars", "", "✕"],
      "head",
    );
    await pick(page, "Case", "upp");
    await eventually(
      () => shell.callsOf("convert").map((c) => c.args),
      [{ op: "case.upper", text: "hello" }],
      "convert call",
    );
    await panel(page).locator(".convert-result-head", { hasText: "UPPERCASE" }).waitFor();
    await eventually(() => panel(page).locator(".convert-preview").textContent(), "HELLO", "preview");
    await eventually(() => combo(page, "Case").inputValue(), "", "typed text cleared");
    await panel(page).locator("button", { hasText: "Replace" }).click();
    await eventually(() => editorText(page), "HELLO world", "only the selection replaced");
    await eventually(() => toast(page), "Replaced", "toast");
    // Without a selection the whole document is the input.
    await select(page, 3, 3);
    await eventually(() => panel(page).locator(".convert-scope").textContent(), "document", "scope");
    await pick(page, "Case", "low");
    await eventually(() => panel(page).locator(".convert-preview").textContent(), "hello world", "preview");
    await panel(page).locator("button", { hasText: "Replace" }).click();
    await eventually(() => editorText(page), "hello world", "whole text replaced");
  },
  {
    shell: "fake",
    setup: (s) =>
      s.answer("convert", ({ op, text }) => (op === "case.upper" ? text.toUpperCase() : text.toLowerCase())),
  },
);

test(
  "convert: a result is not put over text that changed since it was computed",
  async ({ page }) => {
    await setText(page, "abc def");
    await select(page, 4, 7);
    await openConvert(page);
    await pick(page, "Case", "upp");
    await panel(page).locator(".convert-preview", { hasText: "DEF" }).waitFor();
    await select(page, 0, 0);
    await page.keyboard.type("x");
    // The result went with its source text: there is nothing left to put over the new text.
    await eventually(() => panel(page).locator("button", { hasText: "Replace" }).count(), 0, "no Replace left");
    await eventually(() => editorText(page), "xabc def", "nothing overwritten");
  },
  { shell: "fake", setup: (s) => s.answer("convert", ({ text }) => text.toUpperCase()) },
);

test("convert: the combo field's keys, pointer and filter", async ({ page }) => {
  await openConvert(page);
  await combo(page, "Encode / Decode").click();
  await eventually(
    () => options(page),
    ["Base64 Encode", "Base64 Decode", "URL Encode", "URL Decode", "Hex Encode", "Hex Decode", "JWT Decode"],
    "all options",
  );
  await eventually(() => highlighted(page), "Base64 Encode", "first highlighted on focus");
  await page.keyboard.press("ArrowUp");
  await eventually(() => highlighted(page), "Base64 Encode", "not above the first");
  for (let i = 0; i < 9; i++) await page.keyboard.press("ArrowDown");
  await eventually(() => highlighted(page), "JWT Decode", "not past the last");
  await page.keyboard.type("DEC");
  await eventually(
    () => options(page),
    ["Base64 Decode", "URL Decode", "Hex Decode", "JWT Decode"],
    "filtered, ignoring case",
  );
  await eventually(() => highlighted(page), "Base64 Decode", "typing highlights the first");
  await page.keyboard.press("Escape");
  await eventually(() => page.locator(".combo-list").count(), 0, "Escape closes the list");
  await page.keyboard.press("ArrowDown");
  await eventually(() => highlighted(page), "URL Decode", "ArrowDown opens and moves");
  await page.locator(".combo-list [role=option]", { hasText: "Hex Decode" }).hover();
  await eventually(() => highlighted(page), "Hex Decode", "the pointer highlights");
  await page.locator(".editor-area").click({ position: { x: 50, y: 50 } });
  await eventually(() => page.locator(".combo-list").count(), 0, "a press outside closes the list");
  // A press on an option picks it and keeps the focus in the field.
  await combo(page, "Lines").click();
  await page.locator(".combo-list [role=option]", { hasText: "Reverse Lines" }).click();
  await panel(page).locator(".convert-result-head", { hasText: "Reverse Lines" }).waitFor();
  await eventually(
    () => page.evaluate(() => document.activeElement?.getAttribute("placeholder")),
    "Lines",
    "focus kept",
  );
});

test.each([
  { name: "a YAML tab", setup: (s) => s.answer("core_info", DEMO_YAML), text: null, expected: ["JSON", "TOML"] },
  { name: "a Plain Text tab holding JSON", text: '{"a": [1, 2]}', expected: ["YAML", "TOML", "Minify"] },
  { name: "key = value lines", text: "name = 'x'\n[table]", expected: ["JSON", "YAML"] },
  { name: "prose", text: "just words", expected: null },
])(
  "convert: the Format group for {name}",
  async ({ page }, row) => {
    if (row.text !== null) {
      await page.locator(".tab-new").click();
      await setText(page, row.text);
    } else {
      await eventually(() => page.locator(".status-language").textContent(), "YAML", "language");
    }
    await openConvert(page);
    const first = panel(page).locator(".combo-input").first();
    if (row.expected === null) {
      await eventually(() => first.getAttribute("placeholder"), "Encode / Decode", "no Format group");
      return;
    }
    await eventually(() => first.getAttribute("placeholder"), "Format", "Format first");
    await first.click();
    await eventually(() => options(page), row.expected, "items");
  },
  (row) => ({ shell: "fake", setup: row.setup }),
);

test(
  "convert: a failure shows its message and empties the result; copy and new tab",
  async ({ page, shell }) => {
    await setText(page, "aGk=");
    await openConvert(page);
    await pick(page, "Encode / Decode", "base64 d");
    await panel(page).locator(".convert-preview", { hasText: "hi" }).waitFor();
    await panel(page).locator("button", { hasText: "New tab" }).click();
    await eventually(() => tabNames(page), ["App.tsx", "untitled-1.txt"], "tabs");
    await eventually(() => editorText(page), "hi", "new tab's text");
    await eventually(() => toast(page), "Opened in new tab", "toast");
    await eventually(() => page.locator(".tab.active.dirty").count(), 1, "new tab unsaved");
    await page.locator(".tab-new").click();
    await eventually(() => tabNames(page), ["App.tsx", "untitled-1.txt", "untitled-2.txt"], "one name counter");
    await panel(page).locator("button", { hasText: "Copy" }).click();
    await eventually(() => toast(page), "Copied", "copied");
    await pick(page, "Hash", "sha-2");
    await panel(page).locator(".convert-error", { hasText: "no digest today" }).waitFor();
    await eventually(() => panel(page).locator(".convert-preview").count(), 0, "result emptied");
    await eventually(() => shell.callsOf("convert").length, 2, "calls");
    // Closing forgets the result.
    await panel(page).locator(".panel-close").click();
    await openConvert(page);
    await eventually(() => panel(page).locator(".convert-result").count(), 0, "forgotten");
  },
  {
    shell: "fake",
    setup: (s) =>
      s.answer("convert", ({ op, text }) =>
        op === "hash.sha256" ? reject("no digest today") : Buffer.from(text, "base64").toString(),
      ),
  },
);

test("convert in preview: SHA-256 is available in the app only", async ({ page }) => {
  await openConvert(page);
  await pick(page, "Hash", "SHA-256");
  await panel(page).locator(".convert-error", { hasText: "available in the app" }).waitFor();
});

test("convert: while the panel is open the selection bubble stays away", async ({ page }) => {
  await setText(page, "some text here");
  await page.locator("textarea.ed-ta").selectText();
  await page.locator(".sel-bubble").waitFor();
  await openConvert(page);
  await select(page, 0, 4);
  await settled(page);
  assertEqual(await page.locator(".sel-bubble").count(), 0, "bubble hidden");
});

// ---- language packages ---------------------------------------------------------------------

const packRow = (page, id) => page.locator(`.langpack-row[data-pack=${id}]`);

test(
  "language packages: remove and add again; the tab turns plain and comes back",
  async ({ page, shell }) => {
    await runMenu(page, "View", "Language Packages…");
    const modal = page.locator(".modal.langpacks");
    await eventually(() => modal.locator(".langpacks-count").textContent(), "17 of 17 installed", "count");
    await eventually(
      () => packRow(page, "cpp").innerText(),
      "C++\n.cpp  .cc  .cxx  .c++  .hpp  .hh  .hxx\nRemove",
      "a row",
    );
    const before = await page.locator(".ed-hl .r-kw").count();
    assert(before > 0, "the demo is highlighted");
    await packRow(page, "typescript").locator("button").click();
    await eventually(
      () => modal.locator(".langpacks-count").textContent(),
      "16 of 17 installed",
      "count after removal",
    );
    await eventually(() => packRow(page, "typescript").locator("button").textContent(), "Add", "button");
    await eventually(
      async () => JSON.parse(await storageValue(page, "vorpane-langpacks")).includes("typescript"),
      false,
      "stored",
    );
    await eventually(() => page.locator(".ed-hl .r-kw").count(), 0, "plain");
    await eventually(() => shell.callsOf("analyze").length, 0, "no request for a removed package");
    // A click inside keeps the panel; one on the overlay closes it.
    await modal.locator(".langpacks-count").click();
    await eventually(() => modal.count(), 1, "open");
    await page.locator(".modal-overlay").click({ position: { x: 5, y: 5 } });
    await eventually(() => modal.count(), 0, "closed");
    // The options bar offers the missing package.
    const add = page.locator(".optionsbar .add-pack");
    await eventually(
      async () => [await add.textContent(), await add.getAttribute("title")],
      ["+ Add JavaScript & TypeScript", "Add the JavaScript & TypeScript language package"],
      "add button",
    );
    await add.click();
    await shell.waitForCalls("analyze");
    await eventually(() => shell.callsOf("analyze")[0].args.path, "App.tsx", "analysed again");
    await eventually(() => shell.callsOf("analyze")[0].args.withDiagnostics, false, "checked in the page");
    await eventually(() => page.locator(".ed-hl .r-kw").count(), 1, "highlighted again");
    await eventually(() => add.count(), 0, "no add button");
  },
  {
    shell: "fake",
    setup: (s) =>
      s.answer("analyze", ({ text }) => ({
        plan: {
          total_lines: 1,
          rows: [
            {
              line: 0,
              spans: [
                { text: "import", role: "keyword" },
                { text: text.slice(6).split("\n")[0], role: "plain" },
              ],
            },
          ],
        },
        diagnostics: [],
      })),
  },
);

test(
  "language packages: the stored list is read at start",
  async ({ page }) => {
    await runMenu(page, "View", "Language Packages…");
    await eventually(() => page.locator(".langpacks-count").textContent(), "1 of 17 installed", "count");
    await eventually(() => page.locator(".optionsbar .add-pack").count(), 1, "demo's package missing");
    await page.locator(".modal.langpacks .panel-close").click();
    await eventually(() => page.locator(".modal.langpacks").count(), 0, "closed");
  },
  { storage: { "vorpane-langpacks": '["python"]' } },
);

// ---- lint settings -------------------------------------------------------------------------

const lint = (page) => page.locator(".modal.lint-settings");
const row = (page, text) =>
  lint(page).locator(".check-row", {
    has: page.locator(`span:text-is(${JSON.stringify(text)}), code:text-is(${JSON.stringify(text)})`),
  });
const box = (page, text) => row(page, text).locator("input[type=checkbox]");
const checks = async (page, names) => Promise.all(names.map((n) => box(page, n).isChecked()));

test("lint settings in preview need the desktop app", async ({ page }) => {
  await runMenu(page, "Format", "Lint Settings…");
  await eventually(() => toast(page), "Lint settings need the desktop app", "toast");
  await eventually(() => lint(page).count(), 0, "no panel");
});

test(
  "lint settings: the panel shows the stored value and saves the value built from it",
  async ({ page, shell }) => {
    await runMenu(page, "Format", "Lint Settings…");
    await lint(page).waitFor();
    await eventually(
      () => checks(page, ["Indentation", "Whitespace", "Blank lines", "Statements", "Trailing whitespace"]),
      [true, true, true, true, false],
      "groups",
    );
    await eventually(
      () => row(page, "Whitespace").getAttribute("title"),
      "extra spaces after keywords, around operators, in calls",
      "tooltip",
    );
    await eventually(() => lint(page).locator("input[placeholder^='e.g.']").inputValue(), "E711", "ignored rules");
    await eventually(() => box(page, "E501").isChecked(), true, "E501");
    await eventually(() => lint(page).locator("input[type=number]").inputValue(), "120", "line length");
    await eventually(() => checks(page, ["TypeScript React", "Go", "Markdown"]), [true, false, true], "languages");
    await box(page, "Whitespace").click();
    await box(page, "Indentation").click();
    await lint(page).locator("input[placeholder^='e.g.']").fill("E711, ,SC2086 ");
    await lint(page).locator("input[type=number]").fill("612");
    await box(page, "Markdown").click();
    await lint(page).locator("button", { hasText: "Save" }).click();
    await eventually(() => lint(page).count(), 0, "closed at once");
    await shell.waitForCalls("set_lint_config");
    assertEqual(
      shell.callsOf("set_lint_config")[0].args,
      {
        cfg: { lineLength: 500, disabled: ["W", "E2", "E1", "E711", "SC2086"], styleOffLangs: ["Go", "Markdown"] },
      },
      "saved value",
    );
    await eventually(() => toast(page), "Lint settings saved", "toast");
  },
  {
    shell: "fake",
    setup: (s) =>
      s
        .answer("lint_config", { lineLength: 120, disabled: ["W", "E711"], styleOffLangs: ["Go"] })
        .answer("set_lint_config", null),
  },
);

test.each([{ answer: reject("unreadable") }, { answer: null }])(
  "lint settings: a lint_config answer of {answer} opens empty settings",
  async ({ page, shell }) => {
    await runMenu(page, "Format", "Lint Settings…");
    await lint(page).waitFor();
    await eventually(
      () => checks(page, ["Indentation", "Trailing whitespace", "TypeScript", "Markdown"]),
      [true, true, true, true],
      "all ticked",
    );
    await eventually(() => box(page, "E501").isChecked(), false, "E501 off");
    const n = lint(page).locator("input[type=number]");
    await eventually(async () => [await n.inputValue(), await n.isDisabled()], ["88", true], "88, disabled");
    await box(page, "E501").click();
    await n.fill("88.6");
    await lint(page).locator("button", { hasText: "Save" }).click();
    await shell.waitForCalls("set_lint_config");
    await eventually(
      () => shell.callsOf("set_lint_config")[0].args.cfg,
      { lineLength: 89, disabled: [], styleOffLangs: [] },
      "value",
    );
    await eventually(() => toast(page), "disk full", "the error text alone");
  },
  (row) => ({
    shell: "fake",
    setup: (s) => s.answer("lint_config", row.answer).answer("set_lint_config", reject("disk full")),
  }),
);

test(
  "lint settings: style warnings switch at once; cancel, close mark and overlay save nothing",
  async ({ page, shell }) => {
    for (const close of [
      (p) => lint(p).locator("button", { hasText: "Cancel" }).click(),
      (p) => lint(p).locator(".panel-close").click(),
      (p) => p.locator(".modal-overlay").click({ position: { x: 5, y: 5 } }),
    ]) {
      await runMenu(page, "Format", "Lint Settings…");
      await lint(page).waitFor();
      await box(page, "Indentation").click();
      await close(page);
      await eventually(() => lint(page).count(), 0, "closed");
    }
    await eventually(() => shell.callsOf("set_lint_config").length, 0, "nothing saved");
    await runMenu(page, "Format", "Lint Settings…");
    await lint(page).waitFor();
    await eventually(() => checks(page, ["Indentation"]), [true], "a fresh form");
    const toggle = lint(page).locator(".modal-section button");
    await eventually(() => toggle.textContent(), "On", "on");
    await toggle.click();
    await eventually(() => toggle.textContent(), "Off", "off");
    await eventually(() => storageValue(page, "vorpane-style-lint"), "0", "stored at once");
    await eventually(() => box(page, "TypeScript").isDisabled(), true, "languages disabled");
  },
  { shell: "fake", setup: (s) => s.answer("lint_config", {}) },
);
