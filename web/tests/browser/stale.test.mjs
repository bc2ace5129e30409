// Nothing stale stays on screen: the selection bubble follows the selection, and the Convert
// panel's result goes once the text it was computed from is replaced or changed.
import { eventually, test } from "./harness.mjs";
import { editorText, runMenu } from "./app.mjs";
import { TA, docState, pointOf, select, setText } from "./editor-page.mjs";

const bubbles = (page) => page.locator(".sel-bubble").count();

async function showBubble(page, text, start, end) {
  await setText(page, text);
  await select(page, start, end);
  // A selection made by the keyboard shows the bubble as well.
  await page.keyboard.press("Shift+ArrowRight");
  await eventually(() => bubbles(page), 1, "the bubble over the selection");
}

test.each([
  { name: "Right collapses the selection", keys: ["ArrowRight"] },
  { name: "Left collapses the selection", keys: ["ArrowLeft"] },
  { name: "Down moves the caret", keys: ["ArrowDown"] },
  { name: "End moves the caret", keys: ["End"] },
  { name: "Ctrl+End moves the caret", keys: ["Control+End"] },
])("bubble: {name} and the bubble goes", async ({ page }, row) => {
  await showBubble(page, "alpha beta\ngamma delta\n", 0, 4);
  for (const k of row.keys) await page.keyboard.press(k);
  await eventually(
    async () => {
      const s = await docState(page);
      return s.start === s.end;
    },
    true,
    "the selection collapsed",
  );
  await eventually(() => bubbles(page), 0, "no bubble over a caret");
});

// A web view may move the caret on a key without a selection notification (WebKitGTK does so for
// some keys): the bubble still goes once the key is done.
test.each([
  { name: "Right", key: "ArrowRight" },
  { name: "Down", key: "ArrowDown" },
  { name: "End", key: "End" },
])("bubble: {name} without a selection notification and the bubble goes", async ({ page }, row) => {
  await showBubble(page, "alpha beta\ngamma delta\n", 0, 4);
  await page.evaluate(() => {
    for (const type of ["selectionchange", "select"])
      window.addEventListener(type, (e) => e.stopImmediatePropagation(), true);
  });
  await page.keyboard.press(row.key);
  await eventually(
    async () => {
      const s = await docState(page);
      return s.start === s.end;
    },
    true,
    "the selection collapsed",
  );
  await eventually(() => bubbles(page), 0, "no bubble over a caret");
});

/**
 * Whether the bubble is where the selection is: none over a caret, else just above (or, at the
 * top, just below) the row of the selection's start, at its column.
 */
async function bubbleOnSelection(page) {
  const s = await docState(page);
  const box = await page.locator(".sel-bubble").boundingBox();
  if (s.start === s.end) return box === null;
  if (box === null) return false;
  const at = await pointOf(page, s.start);
  const above = at.y - (box.y + box.height);
  const below = box.y - at.y;
  return ((above > 0 && above < 25) || (below > 0 && below < 25)) && Math.abs(box.x - at.x) < 4;
}

test(
  "bubble: after Format Document moves the selected text the bubble follows the selection",
  async ({ page, shell }) => {
    await showBubble(page, "\n\n\n\nalpha beta   ", 4, 8);
    await eventually(() => bubbleOnSelection(page), true, "the bubble on the selection");
    await runMenu(page, "Format", "Format Document");
    await eventually(() => editorText(page), "alpha beta\n", "formatted");
    await eventually(() => bubbleOnSelection(page), true, "the bubble on the selection after formatting");
    await page.keyboard.press("ArrowLeft");
    await eventually(() => bubbles(page), 0, "no bubble over a caret");
  },
  {
    shell: "fake",
    setup: (s) =>
      s
        .answer("format_document", () => ({ text: "alpha beta\n", formatter: "ruff", changed: true }))
        .answer("rehighlight", ({ text }) => ({
          total_lines: 2,
          rows: text.split("\n").map((t, i) => ({ line: i, spans: [{ text: t, role: "plain" }] })),
        }))
        .answer("analyze", () => new Promise(() => {})),
  },
);

test(
  "bubble: after Format Document without a selection notification no bubble is left where the text was",
  async ({ page }) => {
    await showBubble(page, "\n\n\n\nalpha beta   ", 4, 8);
    await eventually(() => bubbleOnSelection(page), true, "the bubble on the selection");
    await page.evaluate(() => {
      for (const type of ["selectionchange", "select"])
        window.addEventListener(type, (e) => e.stopImmediatePropagation(), true);
    });
    await runMenu(page, "Format", "Format Document");
    await eventually(() => editorText(page), "alpha beta\n", "formatted");
    // On the selection, or gone until the next notification: never over the old place.
    await eventually(
      async () => (await bubbles(page)) === 0 || (await bubbleOnSelection(page)),
      true,
      "no stale bubble",
    );
  },
  {
    shell: "fake",
    setup: (s) =>
      s
        .answer("format_document", () => ({ text: "alpha beta\n", formatter: "ruff", changed: true }))
        .answer("rehighlight", ({ text }) => ({
          total_lines: 2,
          rows: text.split("\n").map((t, i) => ({ line: i, spans: [{ text: t, role: "plain" }] })),
        }))
        .answer("analyze", () => new Promise(() => {})),
  },
);

const panel = (page) => page.locator(".convert-panel");

async function upperCaseInPanel(page) {
  await runMenu(page, "Convert", "Convert…");
  await panel(page).locator("input[placeholder='Case']").click();
  await page.keyboard.type("upp");
  await page.keyboard.press("Enter");
}

test("convert: after Replace the old result is gone, so a second Replace cannot paste it again", async ({ page }) => {
  await setText(page, "abc abc");
  await select(page, 0, 3);
  await upperCaseInPanel(page);
  await panel(page).locator(".convert-preview", { hasText: "ABC" }).waitFor();
  await panel(page).locator("button", { hasText: "Replace" }).click();
  await eventually(() => editorText(page), "ABC abc", "replaced once");
  await eventually(() => panel(page).locator(".convert-preview").count(), 0, "the used result is gone");
  await eventually(() => panel(page).locator("button", { hasText: "Replace" }).count(), 0, "no Replace left");
});

test.each([
  { name: "an edit before it", at: 0 },
  { name: "an edit inside it", at: 2 },
])("convert: the result goes after {name} (its source text changed)", async ({ page }, row) => {
  await setText(page, "abc abc");
  await select(page, 4, 7);
  await upperCaseInPanel(page);
  await panel(page).locator(".convert-preview", { hasText: "ABC" }).waitFor();
  await select(page, row.at + (row.at ? 4 : 0));
  await page.keyboard.type("!");
  await eventually(() => panel(page).locator(".convert-preview").count(), 0, "the stale result is gone");
  await eventually(() => editorText(page), row.at ? "abc ab!c" : "!abc abc", "only the typed text changed");
});

test("convert: the result stays while its text does: another selection, an edit after it", async ({ page }) => {
  await setText(page, "abc abc");
  await select(page, 0, 3);
  await upperCaseInPanel(page);
  await panel(page).locator(".convert-preview", { hasText: "ABC" }).waitFor();
  await select(page, 4, 7);
  await page.locator(TA).press("End");
  await page.keyboard.type("!");
  await eventually(() => editorText(page), "abc abc!", "typed after it");
  await panel(page).locator("button", { hasText: "Replace" }).click();
  await eventually(() => editorText(page), "ABC abc!", "replaced where it was computed");
});
