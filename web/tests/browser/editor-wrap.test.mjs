// Soft wrap against the text area's own wrapping from the first frame: a zoom stored in the
// settings, and lines of characters that are not one column wide (CJK, emoji, combining marks).
import { assertEqual, eventually, test } from "./harness.mjs";
import { SCROLLER, TA, expectAligned, pointOf, select, setText } from "./editor-page.mjs";

const LONG = [
  "plain line",
  "\tone tab\tand\ttabs\t\there " + "word ".repeat(30),
  "averyveryverylongwordwithoutanyspaces".repeat(6),
  "",
  "last line with a few words " + "z".repeat(90),
].join("\n");

const WIDE = [
  "中文字符的一行，没有空格也会换行。".repeat(8),
  "mixed 中文 and ascii " + "漢字かなカナ한국어 ".repeat(12),
  "emoji 😀🎉👨‍👩‍👧 " + "🙂 ".repeat(40),
  "combining e\u0301e\u0301e\u0301 " + "a\u0308o\u0308u\u0308 ".repeat(30),
  "plain " + "p".repeat(200),
  "ｆｕｌｌｗｉｄｔｈ　ｆｏｒｍｓ " + "ＡＢＣ".repeat(20),
].join("\n");

/**
 * Every line's gutter number stands beside the line's first drawn character; the rows add up. The
 * view may still be laying out a wrap or a zoom: checked until it holds.
 */
async function expectGutterFollowsText(page, text, what) {
  const problems = async () => {
    const out = [];
    const [gutterHeight, scrollHeight] = await page.evaluate(
      (sel) => [
        Math.round(document.querySelector(".ed-gutter-inner").getBoundingClientRect().height),
        document.querySelector(sel).scrollHeight,
      ],
      SCROLLER,
    );
    if (gutterHeight !== scrollHeight)
      out.push(`the gutter's rows ${gutterHeight} against the text area's ${scrollHeight}`);
    const lines = text.split("\n");
    let off = 0;
    for (let i = 0; i < lines.length; i++) {
      const drawn = await pointOf(page, off);
      const top = await page.evaluate((n) => {
        const ln = [...document.querySelectorAll(".ed-ln")].find((e) => e.textContent === String(n));
        return ln ? ln.getBoundingClientRect().top : null;
      }, i + 1);
      if (drawn && top !== null) {
        const lh = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".ed-ln")).lineHeight));
        if (Math.round(top + lh / 2) !== Math.round(drawn.y))
          out.push(`gutter number ${i + 1} at ${Math.round(top + lh / 2)}, its line at ${Math.round(drawn.y)}`);
      }
      off += lines[i].length + 1;
    }
    return out;
  };
  await eventually(problems, [], what);
}

test(
  "editor wrap: a zoom stored in the settings lines up from the first frame",
  async ({ page }) => {
    await setText(page, Array(6).fill(LONG).join("\n"));
    await select(page, 0, 0);
    await eventually(() => page.locator(TA).getAttribute("wrap"), "soft", "wrap on");
    await expectGutterFollowsText(page, Array(6).fill(LONG).join("\n"), "zoom 1.5");
    await page.evaluate((sel) => (document.querySelector(sel).scrollTop = 600), SCROLLER);
    await expectAligned(page, "zoom 1.5 with wrap, scrolled");
  },
  { storage: { "vorpane-zoom": "1.5", "vorpane-wrap": "1" } },
);

test("editor wrap: wide characters and clusters wrap as the text area wraps them", async ({ page }) => {
  const text = Array(4).fill(WIDE).join("\n");
  await setText(page, text);
  await select(page, 0, 0);
  await page.keyboard.press("Alt+z");
  await eventually(() => page.locator(TA).getAttribute("wrap"), "soft", "wrap on");
  await expectGutterFollowsText(page, text, "wide characters");
  await page.evaluate((sel) => {
    const ta = document.querySelector(sel);
    ta.scrollTop = ta.scrollHeight / 2;
  }, SCROLLER);
  await expectAligned(page, "wide characters, scrolled");
});
