// Find and replace, go to line, the minimap and the outline, driven with the real keyboard and
// mouse.
import { assert, assertEqual, eventually, test, settled } from "./harness.mjs";
import { DEMO_TEXT, editorText, toast } from "./app.mjs";
import { SCROLLER, TA, nextFrame, select, setText } from "./editor-page.mjs";

const counter = (page) => page.locator(".find-count").textContent();
const query = (page) => page.locator('.find-input[placeholder="Find"]');
const marks = (page) =>
  page.evaluate(() => ({
    all: document.querySelectorAll(".ed-match mark.m, .ed-match mark.m-active").length,
    active: [...document.querySelectorAll(".ed-match mark.m-active")].map((m) => m.textContent),
  }));
const caret = (page) =>
  page.evaluate((sel) => {
    const s = document.querySelector(sel).editorDocument.state();
    return [s.start, s.end];
  }, TA);
const scrollTop = (page) => page.evaluate((sel) => document.querySelector(sel).scrollTop, SCROLLER);
const focused = (page) => page.evaluate(() => document.activeElement?.className ?? "");
const lineStart = (text, line) => text.split("\n").slice(0, line).join("\n").length + (line > 0 ? 1 : 0);
const numbered = (n, special = {}) =>
  Array.from({ length: n }, (_, i) => special[i] ?? `line ${i} plain words`).join("\n");

/** Whether line `line` (from 0) lies inside the text area's visible part. */
const lineShown = (page, line) =>
  page.evaluate(
    ([sel, l]) => {
      const ta = document.querySelector(sel);
      const y = 8 + l * 21;
      return y >= ta.scrollTop && y + 21 <= ta.scrollTop + ta.clientHeight;
    },
    [SCROLLER, line],
  );

test("find: keys, toggles, counter and the drawn matches", async ({ page }) => {
  await setText(page, "Foo foo food FOO\nfoo(");
  await select(page, 2, 2);
  await page.keyboard.press("Control+f");
  await query(page).waitFor();
  await eventually(() => focused(page), "find-input", "the query field has the focus");
  await eventually(() => counter(page), "", "empty query, empty counter");
  await eventually(() => page.locator(".find-nav:text-is('↓')").isDisabled(), true, "next disabled at 0");
  await eventually(() => page.locator(".find-row").count(), 1, "no replace row");
  await page.keyboard.type("foo");
  await eventually(() => counter(page), "1 of 5", "case-insensitive by default");
  await eventually(() => marks(page), { all: 5, active: ["Foo"] }, "drawn matches");
  const steps = [
    ["Enter", "2 of 5"],
    ["Enter", "3 of 5"],
    ["Shift+Enter", "2 of 5"],
    ["Shift+Enter", "1 of 5"],
    ["Shift+Enter", "5 of 5"],
    ["Enter", "1 of 5"],
  ];
  for (const [key, want] of steps) {
    await page.keyboard.press(key);
    await eventually(() => counter(page), want, key);
  }
  await page.locator(".find-nav:text-is('↓')").click();
  await eventually(() => marks(page), { all: 5, active: ["foo"] }, "the arrow button moves on");
  await page.locator(TA).focus();
  await page.keyboard.press("F3");
  await eventually(() => counter(page), "3 of 5", "F3 from the editor");
  await page.keyboard.press("Shift+F3");
  await eventually(() => counter(page), "2 of 5", "Shift+F3");
  await eventually(() => caret(page), [2, 2], "finding never moves the caret");

  const toggle = (label) => page.locator(`.ftg:text-is(${JSON.stringify(label)})`);
  await toggle("Aa").click();
  await eventually(
    async () => [await counter(page), await toggle("Aa").getAttribute("class")],
    ["2 of 3", "ftg on"],
    "match case keeps the index",
  );
  await toggle("ab").click();
  await eventually(() => counter(page), "2 of 2", "match case and whole word");
  await toggle("Aa").click();
  await toggle("ab").click();
  await query(page).fill("o+");
  await eventually(() => counter(page), "No results", "literal without regex");
  await toggle(".*").click();
  await eventually(() => counter(page), "1 of 5", "as a regular expression");
  await query(page).fill("foo(");
  await eventually(() => counter(page), "invalid regex", "invalid pattern");
  await eventually(() => query(page).getAttribute("class"), "find-input err", "error mark on the field");
  await eventually(() => page.locator(".find-nav:text-is('↑')").isDisabled(), true, "previous disabled");
  await toggle(".*").click();
  await eventually(() => counter(page), "1 of 1", "the same text literally");

  await query(page).press("Escape");
  await eventually(() => page.locator(".findbar").count(), 0, "Escape in the query field closes");
  await eventually(() => focused(page), "ed-text ed-ta editor", "the editor has the focus back");
  await eventually(() => marks(page), { all: 0, active: [] }, "a closed bar draws nothing");
  await select(page, 0, 0);
  await page.keyboard.press("Control+f");
  await eventually(() => query(page).inputValue(), "foo(", "the query is kept");
  await eventually(
    () => query(page).evaluate((el) => [el.selectionStart, el.selectionEnd]),
    [0, 4],
    "its text is selected on opening",
  );
  await page.locator(".find-expand").click();
  await eventually(
    () => page.locator('.find-input[placeholder="Replace"]').count(),
    1,
    "the expand button shows the replace row",
  );
  await eventually(() => page.locator(".find-expand").getAttribute("title"), "Hide replace", "its tooltip");
  await page.locator(".find-nav:text-is('✕')").click();
  await eventually(() => page.locator(".findbar").count(), 0, "the close button");
  await page.locator(TA).focus();
  await page.keyboard.press("Control+Alt+f");
  await eventually(() => page.locator(".find-row").count(), 2, "Find with replace keeps the row");
});

test("find: the active match is revealed; edits find again and keep the caret", async ({ page }) => {
  const text = numbered(3000, { 120: "a target here", 2500: "the target again" });
  await setText(page, text);
  await select(page, 5, 5);
  await page.keyboard.press("Control+f");
  await page.keyboard.type("target");
  await eventually(() => counter(page), "1 of 2", "two matches");
  await eventually(() => lineShown(page, 120), true, "the first match is scrolled into view");
  await page.keyboard.press("Enter");
  await eventually(() => lineShown(page, 2500), true, "the next match is scrolled into view");
  const top = await scrollTop(page);
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  await eventually(() => scrollTop(page), top, "revealing a match already on screen does not scroll");
  await eventually(() => caret(page), [5, 5], "the caret stays");

  // Typing far from the active match: the matches are found again; the text area keeps its
  // caret in view while typing.
  await page.locator(TA).focus();
  await page.evaluate(
    ([sel, scroller]) => {
      document.querySelector(sel).editorDocument.select(3, 3);
      document.querySelector(scroller).scrollTop = 0;
    },
    [TA, SCROLLER],
  );
  await page.keyboard.type("target ");
  // The index stays 1, which now names the match on line 120.
  await eventually(() => counter(page), "2 of 3", "the new match counts");
  await eventually(() => caret(page), [10, 10], "the caret stays where it typed");
  await eventually(async () => (await scrollTop(page)) < 21, true, "the typed line stays in view");
  // An edit that does not come from typing: the active match is shown.
  await page.locator(".find-input").last().focus();
  await page.keyboard.press("Control+Alt+f");
  await page.locator('.find-input[placeholder="Replace"]').fill("done");
  await page.locator(".find-repl:text-is('Replace')").click();
  await eventually(() => counter(page), "2 of 2", "replaced");
  await eventually(() => lineShown(page, 2500), true, "the next match is shown after the replacement");
});

test("find: replace one and replace all", async ({ page }) => {
  await setText(page, "a1 a2 a3 b");
  await page.keyboard.press("Control+Alt+f");
  await page.keyboard.type("a");
  await page.locator('.find-input[placeholder="Replace"]').fill("$1");
  await page.keyboard.press("Enter"); // the replace field has no key bindings
  await eventually(() => counter(page), "1 of 3", "Enter in the replace field does nothing");
  await query(page).press("Enter");
  await eventually(() => counter(page), "2 of 3", "the second match is active");
  await page.locator(".find-repl:text-is('Replace')").click();
  await eventually(() => editorText(page), "a1 $12 a3 b", "replaced verbatim");
  await eventually(() => counter(page), "2 of 2", "the index now names the match after it");
  await eventually(() => marks(page), { all: 2, active: ["a"] }, "drawn");
  await page.locator(".find-repl:text-is('All')").click();
  await eventually(() => editorText(page), "$11 $12 $13 b", "all replaced");
  await eventually(() => toast(page), "Replaced 2 occurrences", "the toast counts them");
  await eventually(() => counter(page), "No results", "nothing left");
  await eventually(() => page.locator(".find-repl:text-is('All')").isDisabled(), true, "All disabled at 0");
  await page.locator(TA).focus();
  await page.keyboard.press("Control+z");
  await eventually(() => editorText(page), "a1 $12 a3 b", "replace all is one undo step");
  await page.keyboard.press("Control+z");
  await eventually(() => editorText(page), "a1 a2 a3 b", "replace one is one undo step");
});

test("go to line: digits only, Enter, 0, past the end, Escape and clicks beside", async ({ page }) => {
  const text = numbered(400);
  await setText(page, text);
  const open = async () => {
    await page.keyboard.press("Control+g");
    await page.locator(".goto-input").waitFor();
  };
  await open();
  await eventually(() => page.locator(".goto-input").getAttribute("placeholder"), "1–400", "placeholder");
  await eventually(() => focused(page), "goto-input", "focused");
  await page.keyboard.type("2x5");
  await eventually(() => page.locator(".goto-input").inputValue(), "25", "letters are dropped");
  await page.keyboard.press("Control+n");
  await eventually(() => page.locator(".tab").count(), 1, "keys in the field never reach the window's shortcuts");
  await page.keyboard.press("Enter");
  await eventually(() => page.locator(".goto-overlay").count(), 0, "closed");
  await eventually(() => caret(page), [lineStart(text, 24), lineStart(text, 24)], "caret at the start of line 25");
  await eventually(() => focused(page), "ed-text ed-ta editor", "the editor has the focus");
  await open();
  await page.keyboard.type("300");
  await page.keyboard.press("Enter");
  await eventually(() => lineShown(page, 299), true, "line 300 shown");
  const top = await scrollTop(page);
  await eventually(
    async () =>
      !!(
        Math.abs(
          top + (await page.evaluate((s) => document.querySelector(s).clientHeight, SCROLLER)) / 2 - 8 - 299 * 21,
        ) < 30
      ),
    true,
    "an off-screen line is centred",
  );
  await open();
  await page.keyboard.type("0");
  await page.keyboard.press("Enter");
  await eventually(
    async () => [await page.locator(".goto-overlay").count(), (await caret(page))[0]],
    [0, lineStart(text, 299)],
    "0 moves nothing",
  );
  await open();
  await page.keyboard.type("99999");
  await page.keyboard.press("Enter");
  await eventually(async () => (await caret(page))[0], lineStart(text, 399), "past the end: the last line");
  await open();
  await page.keyboard.press("Escape");
  await eventually(() => page.locator(".goto-overlay").count(), 0, "Escape closes");
  await eventually(() => focused(page), "ed-text ed-ta editor", "the editor has the focus back");
  await open();
  await page.locator(".goto-box").click();
  await eventually(() => page.locator(".goto-overlay").count(), 1, "a click in the box keeps it");
  await page.mouse.click(20, 700);
  await eventually(() => page.locator(".goto-overlay").count(), 0, "a click beside the box closes it");
  await eventually(async () => (await caret(page))[0], lineStart(text, 399), "and moves nothing");
});

const bigPlan = (n) => ({
  total_lines: n,
  rows: Array.from({ length: n }, (_, i) => ({
    line: i,
    spans: [{ text: `${"  ".repeat(i % 4)}line ${i} plain words`, role: "plain" }],
  })),
});

test(
  "minimap: draws the view; a press puts the line in the view's middle; dragging follows",
  async ({ page }) => {
    await eventually(
      () => page.evaluate((sel) => document.querySelector(sel).editorDocument.state().text.split("\n").length, TA),
      3000,
      "the big sample is open",
    );
    await select(page, 0, 0);
    const canvas = page.locator(".minimap canvas");
    const box = await canvas.boundingBox();
    const [width, height] = await canvas.evaluate((c) => [c.width, c.height]);
    assertEqual([width, height], [64, Math.round(box.height)], "the bitmap takes the shown size");
    const h = (height - 12) / 3000;
    const visible = await page.evaluate(
      (sel) => Math.ceil(document.querySelector(sel).clientHeight / 21) + 1,
      SCROLLER,
    );
    const firstLine = () => page.evaluate((sel) => Math.round(document.querySelector(sel).scrollTop / 21), SCROLLER);
    /** Alpha of the pixel at the right edge (beside the bars) at a height of the canvas. */
    const edgeAlpha = (y) =>
      canvas.evaluate((c, yy) => c.getContext("2d").getImageData(62, Math.round(yy), 1, 1).data[3], y);
    // The minimap takes the editor's lines once the text's change pauses: its rows reach the last line then.
    const drawnAt = (y) =>
      canvas.evaluate(
        (c, yy) =>
          c
            .getContext("2d")
            .getImageData(0, Math.round(yy), 48, 1)
            .data.some((v, i) => i % 4 === 3 && v > 0),
        y,
      );
    await eventually(() => drawnAt(6 + 2990 * h), true, "the sample's last rows drawn");

    await page.mouse.move(box.x + 30, box.y + 6 + 1500 * h);
    await page.mouse.down();
    const want = 1500 - Math.floor(visible / 2);
    await eventually(
      async () => Math.abs((await firstLine()) - want) <= 1,
      true,
      `the press scrolls to about line ${want}`,
    );
    const first = await firstLine();
    await eventually(
      async () => (await edgeAlpha(6 + (first + visible / 2) * h)) > 0,
      true,
      "the view box is drawn there",
    );
    await eventually(() => edgeAlpha(6 + 200 * h), 0, "nothing drawn far above it");
    await page.mouse.move(box.x + 30, box.y + 6 + 2500 * h, { steps: 4 });
    await eventually(
      async () => Math.abs((await firstLine()) - (2500 - Math.floor(visible / 2))) <= 1,
      true,
      "dragging follows",
    );
    await page.mouse.move(box.x + 30, box.y + 1);
    await eventually(firstLine, 0, "the very top scrolls to line 0");
    await page.mouse.up();
    await page.mouse.move(box.x + 30, box.y + box.height - 2);
    await settled(page);
    assertEqual(await firstLine(), 0, "moving after the release scrolls nothing");
    assertEqual(await caret(page), [0, 0], "the caret never moves");
  },
  {
    shell: "fake",
    setup: (shell) =>
      shell.answer("core_info", {
        version: "0",
        language: "Plain Text",
        eol: "LF",
        encoding: "UTF-8",
        plan: bigPlan(3000),
      }),
  },
);

test(
  "minimap: rows thinner than a pixel look as their bars drawn one by one",
  async ({ page }) => {
    await eventually(
      () => page.evaluate((sel) => document.querySelector(sel).editorDocument.state().text.split("\n").length, TA),
      3000,
      "the big sample is open",
    );
    await page.evaluate((sel) => (document.querySelector(sel).scrollTop = 0), SCROLLER);
    await settled(page);
    await nextFrame(page);
    // The same bars drawn as translucent rectangles, one per row, on a canvas of the same size;
    // compared below the view box (which is at the top).
    const compare = () =>
      page.evaluate((sel) => {
        const shown = document.querySelector(".minimap canvas");
        const lines = document.querySelector(sel).editorDocument.state().text.split("\n");
        const ref = document.createElement("canvas");
        ref.width = shown.width;
        ref.height = shown.height;
        const ctx = ref.getContext("2d");
        const h = Math.min(4, (shown.height - 12) / lines.length);
        ctx.globalAlpha = 0.35;
        ctx.fillStyle = getComputedStyle(document.querySelector(".app")).getPropertyValue("--mut").trim();
        lines.forEach((t, i) => {
          const lead = t.length - t.trimStart().length;
          const w = Math.min(0.85 * t.trim().length, 52);
          if (w > 0) ctx.fillRect(6 + lead * 1.1, 6 + i * h, w, Math.max(1, Math.min(0.7 * h, 2)));
        });
        const from = Math.ceil(6 + 200 * h);
        const a = shown.getContext("2d").getImageData(0, from, shown.width, shown.height - from).data;
        const b = ctx.getImageData(0, from, shown.width, shown.height - from).data;
        let most = 0;
        for (let i = 0; i < a.length; i += 4)
          for (let k = 0; k < 4; k++)
            most = Math.max(
              most,
              Math.abs(
                (k < 3 ? (a[i + k] * a[i + 3]) / 255 : a[i + 3]) - (k < 3 ? (b[i + k] * b[i + 3]) / 255 : b[i + 3]),
              ),
            );
        return most;
      }, TA);
    // Drawing rectangle by rectangle rounds each layer to a unit of opacity; a missing or extra
    // bar differs by a third of the scale. (The minimap takes the lines once the tab is shown.)
    await eventually(async () => (await compare()) <= 8, true, "the picture is the bars', within rounding");
    const worst = await compare();
    assert(worst <= 8, `the picture stays the bars' (largest difference ${worst})`);
  },
  {
    shell: "fake",
    setup: (shell) =>
      shell.answer("core_info", {
        version: "0",
        language: "Plain Text",
        eol: "LF",
        encoding: "UTF-8",
        plan: bigPlan(3000),
      }),
  },
);

test(
  "minimap: after an edit of one line the picture is the one a whole new paint makes",
  async ({ page, shell }) => {
    await eventually(
      () => page.evaluate((sel) => document.querySelector(sel).editorDocument.state().text.split("\n").length, TA),
      3000,
      "the big sample is open",
    );
    const canvas = page.locator(".minimap canvas");
    const pixels = () =>
      canvas.evaluate((c) => Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data));
    const toTop = () => page.evaluate((sel) => (document.querySelector(sel).scrollTop = 0), SCROLLER);
    const before = await pixels();
    // A line near the middle moves right: its bar leaves the place it had, among rows thinner than
    // a pixel; the line is one whose bar straddles two pixel rows about halfway.
    const h = ((await canvas.evaluate((c) => c.height)) - 12) / 3000;
    const straddle = (line) => Math.abs(((6 + line * h) % 1) - 0.5);
    const line = Array.from({ length: 20 }, (_, k) => 1500 + k).reduce((a, b) => (straddle(b) < straddle(a) ? b : a));
    const text = await page.evaluate((sel) => document.querySelector(sel).editorDocument.state().text, TA);
    await select(page, lineStart(text, line));
    await page.keyboard.type("                    ");
    await toTop();
    await eventually(async () => (await pixels()).some((v, i) => v !== before[i]), true, "the minimap shows the edit");
    // The edit's analysis has answered and its plan is painted.
    await shell.waitForCalls("analyze");
    await settled(page);
    await nextFrame(page);
    const edited = await pixels();
    // A new height paints everything again; back at the old height the picture is made whole.
    const size = page.viewportSize();
    const heightOf = () => canvas.evaluate((c) => c.height);
    const shown = await heightOf();
    await page.setViewportSize({ width: size.width, height: size.height - 80 });
    await eventually(async () => (await heightOf()) !== shown, true, "the canvas takes the smaller size");
    await page.setViewportSize(size);
    await eventually(heightOf, shown, "and its own size again");
    await toTop();
    await settled(page);
    await nextFrame(page);
    const whole = await pixels();
    assertEqual(whole.length, edited.length, "the same size");
    // The edges of the repainted band blend a partly covered pixel through another rounding: a
    // unit or two of opacity. A bar left behind or missing differs by a third of the scale.
    const premultiplied = (px, i) => [0, 1, 2].map((k) => (px[i + k] * px[i + 3]) / 255).concat(px[i + 3]);
    let worst = 0;
    for (let i = 0; i < whole.length; i += 4) {
      const a = premultiplied(whole, i);
      const b = premultiplied(edited, i);
      for (let k = 0; k < 4; k++) worst = Math.max(worst, Math.abs(a[k] - b[k]));
    }
    assert(
      worst <= 4,
      `the picture after the edit is the whole paint's, within rounding (largest difference ${worst})`,
    );
  },
  {
    shell: "fake",
    setup: (shell) =>
      shell
        .answer("core_info", {
          version: "0",
          language: "Plain Text",
          eol: "LF",
          encoding: "UTF-8",
          plan: bigPlan(3000),
        })
        .answer("analyze", (args) => ({
          plan: {
            total_lines: args.text.split("\n").length,
            rows: args.text.split("\n").map((t, i) => ({ line: i, spans: [{ text: t, role: "plain" }] })),
          },
          diagnostics: [],
        })),
  },
);

test("outline: items of the active tab; a click reveals the line", async ({ page }) => {
  await page.locator(".rail-button[title=Outline]").click();
  const rows = () =>
    page.locator(".trow").evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, " ").trim()));
  await eventually(() => rows(page), ["ƒ total fn"], "the demo tab's function");
  await eventually(() => page.locator(".trow .tw.kind").getAttribute("data-kind"), "fn", "kind attribute");
  const text = numbered(2000, { 5: "class Early {", 1800: "export function late() {" });
  await setText(page, text);
  await eventually(() => rows(page), ["T Early class", "ƒ late fn"], "recomputed with the text");
  await page.locator(".trow", { hasText: "late" }).click();
  await eventually(() => caret(page), [lineStart(text, 1800), lineStart(text, 1800)], "caret at the line's start");
  await eventually(() => lineShown(page, 1800), true, "the line is shown");
  await page.locator(".tab-new").click();
  await eventually(() => page.locator(".dock-empty").textContent(), "No symbols.", "a plain text tab");
  assert(DEMO_TEXT.includes("export function total"), "demo text");
});

test("requests: a zoom step carries out no earlier reveal, selection or scroll request", async ({ page }) => {
  await setText(page, numbered(300));
  await page.keyboard.press("Control+g");
  await page.keyboard.type("200");
  await page.keyboard.press("Enter");
  await select(page, 50, 52);
  await page.keyboard.press("Control+=");
  await eventually(
    () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--ed-lh").trim()),
    "23px",
    "zoomed in",
  );
  await settled(page);
  assertEqual(await caret(page), [50, 52], "the selection stays after zooming in");
});
