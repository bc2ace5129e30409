// The editor's drawn layers against the real text area: the highlighted text must lie exactly on
// the text area's own text (at the top, deep down, with soft wrap, scrolled sideways, zoomed), a
// click on a drawn character must put the text area's caret before it, and the layers must stay
// small whatever the length of the text.
import { assert, assertEqual, eventually, test, settled } from "./harness.mjs";
import {
  SCROLLER,
  TA,
  editorState,
  expectAligned,
  expectState,
  layerElementCount,
  pointOf,
  select,
  setText,
  nextFrame,
} from "./editor-page.mjs";

const TRICKY = [
  "plain line",
  "\tone tab\tand\ttabs\t\there",
  "a-hyphenated-word-list-that-goes-on-and-on-and-on-and-on-and-on-and-on-and-on-and-on-and-on",
  "averyveryverylongwordwithoutanyspacesthatmustbreaksomewhereinthemiddleofitselfwhenwrapped" + "x".repeat(60),
  "spaces      at      odd      places      and      more      of      them      " + "y ".repeat(40),
  "punctuation: (a, b) => { return [c.d / e - f]; } // " + "z.".repeat(50),
  "\t\t\tdeep\tindent-with-hyphen\t" + "w".repeat(120),
  "",
  "last",
].join("\n");

/** Clicks the drawn character at each offset and expects the text area's caret there. */
async function expectCaretsFollowClicks(page, offsets, what) {
  for (const k of offsets) {
    const p = await pointOf(page, k);
    assert(p, `${what}: offset ${k} is not drawn`);
    await page.mouse.click(p.x + 1, p.y);
    await eventually(
      () => page.evaluate((sel) => document.querySelector(sel).editorDocument.state().start, TA),
      k,
      `${what}: caret after a click on the drawn offset ${k}`,
    );
  }
}

const longText = (n) =>
  Array.from({ length: n }, (_, i) => `${"  ".repeat(i % 3)}line ${i}\tvalue = compute(${i}) // note`).join("\n");

test("editor view: drawn text lies on the text area's text at the top", async ({ page }) => {
  await setText(page, TRICKY);
  await select(page, 0, 0);
  await expectAligned(page, "top");
  const starts = TRICKY.split("\n").reduce((a, l) => [...a, a[a.length - 1] + l.length + 1], [0]);
  await expectCaretsFollowClicks(page, [3, starts[1] + 1, starts[1] + 9, starts[2] + 20], "top");
});

test("editor view: the alignment check notices a shift of one pixel", async ({ page }) => {
  await setText(page, TRICKY);
  await select(page, 0, 0);
  await page.addStyleTag({ content: ".ed-hl { left: 1px !important; }" });
  let failed = false;
  try {
    await expectAligned(page, "shifted", 0);
  } catch {
    failed = true;
  }
  assert(failed, "a shifted layer passed the check");
});

test("editor view: drawn text and gutter follow a deep scroll", async ({ page }) => {
  const text = longText(5000);
  await setText(page, text);
  await select(page, 0, 0);
  const box = await page.locator(TA).boundingBox();
  await page.mouse.move(box.x + 200, box.y + 200);
  for (let i = 0; i < 20; i++) await page.mouse.wheel(0, 4000);
  await eventually(
    () => page.evaluate((sel) => document.querySelector(sel).scrollTop > 50000, SCROLLER),
    true,
    "scrolled",
    10000,
  );
  await expectAligned(page, "deep scroll");
  const topLine = await page.evaluate((sel) => Math.ceil(document.querySelector(sel).scrollTop / 21) + 2, SCROLLER);
  const lineStart = text.split("\n").slice(0, topLine).join("\n").length + 1;
  await expectCaretsFollowClicks(page, [lineStart + 2, lineStart + 10], "deep scroll");
  const gutter = await page.evaluate((line) => {
    const ln = [...document.querySelectorAll(".ed-ln")].find((e) => e.textContent === String(line + 1));
    return ln ? Math.round(ln.getBoundingClientRect().top) : null;
  }, topLine);
  const drawn = await pointOf(page, lineStart);
  assertEqual(gutter, Math.round(drawn.y - 10.5), "gutter number beside its line");
});

test("editor view: soft wrap agrees with the text area (tabs, hyphens, long words)", async ({ page }) => {
  await setText(page, Array(8).fill(TRICKY).join("\n"));
  await page.keyboard.press("Alt+z");
  await eventually(() => page.locator(TA).getAttribute("wrap"), "soft", "wrap on");
  await expectAligned(page, "wrap");
  // The editor's row count equals the text area's own.
  const [gutterHeight, scrollHeight] = await page.evaluate(
    (sel) => [
      Math.round(document.querySelector(".ed-gutter-inner").getBoundingClientRect().height),
      document.querySelector(sel).scrollHeight,
    ],
    SCROLLER,
  );
  assertEqual(gutterHeight, scrollHeight, "gutter height");
  const start6 = TRICKY.split("\n").slice(0, 6).join("\n").length + 1;
  await expectCaretsFollowClicks(page, [start6 + 5, start6 + 40, start6 + 130], "wrap");
});

test("editor view: soft wrap deep down keeps the drawn text on the text area's", async ({ page }) => {
  const text = Array.from(
    { length: 400 },
    (_, i) => `${i} ${"word-".repeat(i % 37)}\t${"q".repeat((i * 7) % 90)}`,
  ).join("\n");
  await setText(page, text);
  await page.keyboard.press("Alt+z");
  await eventually(() => page.locator(TA).getAttribute("wrap"), "soft", "wrap on");
  await page.evaluate((sel) => {
    const ta = document.querySelector(sel);
    ta.scrollTop = ta.scrollHeight * 0.6;
  }, SCROLLER);
  await expectAligned(page, "wrap, deep");
});

test("editor view: drawn text follows a horizontal scroll past short lines", async ({ page }) => {
  const text = ["short", "x".repeat(400) + " end", "mid " + "m".repeat(150), "tab\tstop\t" + "t".repeat(300)].join(
    "\n",
  );
  await setText(page, text);
  await select(page, 0, 0);
  const box = await page.locator(TA).boundingBox();
  await page.mouse.move(box.x + 200, box.y + 50);
  await page.mouse.wheel(1200, 0);
  await eventually(
    () => page.evaluate((sel) => document.querySelector(sel).scrollLeft > 500, SCROLLER),
    true,
    "scrolled sideways",
  );
  await expectAligned(page, "horizontal scroll");
  const at = await page.evaluate((sel) => Math.ceil(document.querySelector(sel).scrollLeft / 7.8) + 5, SCROLLER);
  await expectCaretsFollowClicks(page, [6 + at], "horizontal scroll");
});

test("editor view: drawn text follows a zoom", async ({ page }) => {
  await setText(page, TRICKY);
  await select(page, 0, 0);
  await page.keyboard.press("Control+=");
  await page.keyboard.press("Control+=");
  await page.keyboard.press("Control+=");
  await eventually(
    () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--ed-lh").trim()),
    "27px",
    "zoomed",
  );
  await expectAligned(page, "zoom");
  await expectCaretsFollowClicks(page, [4, 20], "zoom");
  await page.keyboard.press("Alt+z");
  await expectAligned(page, "zoom with wrap");
});

test("editor view: a drop lands where the pointer is, with wrap and tabs", async ({ page }) => {
  const text = "pick\n\t\tx" + "y".repeat(200) + "\tz";
  await setText(page, text);
  await page.keyboard.press("Alt+z");
  await eventually(() => page.locator(TA).getAttribute("wrap"), "soft", "wrap on");
  await nextFrame(page); // the rows of the wrapped lines are laid out
  await nextFrame(page);
  await select(page, 0, 4);
  const target = text.length - 1; // before "z", after the tab on the last wrapped row
  const a = await pointOf(page, 1);
  const b = await pointOf(page, target);
  await page.mouse.move(a.x + 2, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x + 1, b.y, { steps: 5 });
  await page.mouse.up();
  await eventually(
    () => editorState(page).then((s) => s.text),
    text.slice(4, target) + "pick" + text.slice(target),
    "dropped",
  );
});

test(
  "editor view: highlighting below a new line stays while the plan is old",
  async ({ page }) => {
    // The demo tab's plan highlights "export", "function" and "return"; the page clock stands
    // still, so no new plan comes: the lines below an Enter must keep their rows.
    await page.clock.pauseAt(new Date("2026-01-01T00:00:10Z"));
    await select(page, 32, 32);
    await page.keyboard.press("Enter");
    await expectState(page, { sel: [33, 33] }, "caret");
    const keywords = (page) => page.locator(".ed-hl .r-kw").allTextContents();
    await eventually(
      async () => {
        const drawn = await keywords(page);
        return ["export", "function", "return"].filter((w) => !drawn.includes(w));
      },
      [],
      "keywords still drawn",
    );
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await eventually(async () => (await keywords(page)).includes("return"), true, "return drawn after removing lines");
  },
  { clock: true },
);

test(
  "editor view: the layers' size does not grow with the text",
  async ({ page }) => {
    await setText(page, longText(1000));
    await select(page, 0, 0);
    await settled(page);
    await nextFrame(page);
    const small = await layerElementCount(page);
    await setText(page, longText(30000));
    await select(page, 0, 0);
    await settled(page);
    await nextFrame(page);
    const large = await layerElementCount(page);
    assert(Math.abs(large - small) <= 4, `layer elements: ${small} at 1,000 lines, ${large} at 30,000`);
    await select(page, 2, 2);
    await page.keyboard.press("Control+Shift+L"); // "line" on every line: 30,000 selections
    await eventually(
      () =>
        page
          .locator(".ed-cursors .mc-sel")
          .count()
          .then((n) => n > 20 && n < 200),
      true,
      "windowed cursor marks",
    );
    await eventually(async () => !!((await layerElementCount(page)) < small * 3), true, "cursor layer is windowed");
  },
  { timeoutMs: 60000 },
);
