// A click anywhere in the editor's main area reaches the text: below the last line or right of a
// line it puts the caret at the nearest position and gives the editor the focus, so the keys
// typed next land in the text.
import { assert, eventually, test } from "./harness.mjs";
import { TA, docState, pointOf, setText } from "./editor-page.mjs";

/** The point to click, from the main area's box and the drawn text. */
const WHERE = [
  {
    name: "below the last line",
    text: "first\nsecond line, longer",
    point: async (_page, box) => ({ x: box.x + 60, y: box.y + box.height - 30 }),
    caret: 25,
  },
  {
    name: "below the last line, far right",
    text: "first\nsecond",
    point: async (_page, box) => ({ x: box.x + box.width - 30, y: box.y + box.height - 30 }),
    caret: 12,
  },
  {
    name: "right of the first line",
    text: "first\nsecond",
    point: async (page, box) => ({ x: box.x + box.width - 30, y: (await pointOf(page, 0)).y }),
    caret: 5,
  },
  {
    name: "below a text ending in a line break",
    text: "a\nb\n",
    point: async (_page, box) => ({ x: box.x + 200, y: box.y + box.height - 30 }),
    caret: 4,
  },
];

test.each(WHERE)("editor click: {name} puts the caret there and focuses the editor", async ({ page }, row) => {
  await setText(page, row.text);
  // The focus leaves the editor, as after a click on a bar.
  await page.locator(".statusbar").click();
  await eventually(
    () => page.evaluate((sel) => document.activeElement === document.querySelector(sel), TA),
    false,
    "the editor's focus to go",
  );
  const box = await page.locator(".ed-main").boundingBox();
  const at = await row.point(page, box);
  await page.mouse.click(at.x, at.y);
  await eventually(
    () => page.evaluate((sel) => document.activeElement === document.querySelector(sel), TA),
    true,
    "the editor to have the focus",
  );
  await eventually(async () => (await docState(page)).start, row.caret, "the caret");
  await page.keyboard.type("X");
  await eventually(
    async () => (await docState(page)).text,
    row.text.slice(0, row.caret) + "X" + row.text.slice(row.caret),
    "the text after typing",
  );
});

test("editor click: in a new empty tab a click in the main area focuses the editor", async ({ page }) => {
  await page.locator(".tab-new").click();
  await page.locator(".statusbar").click();
  const box = await page.locator(".ed-main").boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.type("hello");
  await eventually(async () => (await docState(page)).text, "hello", "the new tab's text");
  assert((await page.locator(".tab.active .tab-name").textContent()).startsWith("untitled-"), "the new tab is active");
});
