// The text area holds only a window of lines around the view: selections, edits, copies, cursors,
// find and undo that reach outside the window act on the whole document.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { SCROLLER, TA, docState, editorState, expectState, select, setText, nextFrame } from "./editor-page.mjs";

const numbered = (n) => Array.from({ length: n }, (_, i) => `line ${i} some words`).join("\n");
const lineStart = (text, line) => text.split("\n").slice(0, line).join("\n").length + (line > 0 ? 1 : 0);
const windowLines = (page) => page.evaluate((sel) => document.querySelector(sel).value.split("\n").length, TA);

/** Captures what the next copy or cut puts on the clipboard. */
async function watchClipboard(page) {
  await page.evaluate(() => {
    window.__clip = null;
    const keep = (e) => (window.__clip = e.clipboardData.getData("text/plain"));
    document.addEventListener("copy", keep);
    document.addEventListener("cut", keep);
  });
}

test(
  "editor window: the text area holds a window; a selection from inside it to the end is typed over",
  async ({ page }) => {
    const text = numbered(20000);
    await setText(page, text);
    await select(page, lineStart(text, 5) + 2);
    await eventually(
      async () => !!((await windowLines(page)) < 400),
      true,
      `the text area holds ${await windowLines(page)} lines`,
    );
    await page.keyboard.press("Control+Shift+End");
    await eventually(async () => (await docState(page)).end, text.length, "the selection reaches the end");
    await page.keyboard.type("X");
    await expectState(
      page,
      { text: text.slice(0, lineStart(text, 5) + 2) + "X", sel: [lineStart(text, 5) + 3, lineStart(text, 5) + 3] },
      "typed over",
    );
    // A caret far below the view: Shift+Up brings the window back to it and extends from it.
    const t2 = numbered(5000);
    await setText(page, t2);
    await select(page, lineStart(t2, 4000));
    await page.evaluate((sel) => (document.querySelector(sel).scrollTop = 0), SCROLLER);
    await nextFrame(page); // the scroll is handled
    await page.keyboard.press("Shift+ArrowUp");
    await eventually(
      async () => {
        const s = await docState(page);
        return [s.start, s.end];
      },
      [lineStart(t2, 3999), lineStart(t2, 4000)],
      "Shift+Up extends from the far caret",
    );
    await page.keyboard.press("Backspace");
    await expectState(
      page,
      { text: t2.slice(0, lineStart(t2, 3999)) + t2.slice(lineStart(t2, 4000)) },
      "deleted there",
    );

    // Shift+click far above a caret that the window has left behind (the view moved away).
    await select(page, lineStart(t2, 4000));
    await page.evaluate((sel) => (document.querySelector(sel).scrollTop = 8 + 10 * 21), SCROLLER);
    await nextFrame(page);
    const box = await page.locator(SCROLLER).boundingBox();
    await page.keyboard.down("Shift");
    await page.mouse.click(box.x + 14 + 2, box.y + 8 + 21 * 0.5 + 1);
    await page.keyboard.up("Shift");
    await eventually(
      async () => {
        const c = await docState(page);
        return [c.start, c.end];
      },
      [lineStart(t2, 10), lineStart(t2, 4000)],
      "Shift+click extends from the far caret",
    );

    // Selecting by dragging past the window: the web view scrolls on; the selection ends where the
    // button is let go.
    await select(page, 0);
    await page.mouse.move(box.x + 14 + 2, box.y + 8 + 21 * 2.5);
    await page.mouse.down();
    await page.mouse.move(box.x + 30, box.y + box.height + 60, { steps: 5 });
    // The web view's autoscroll goes a few pixels a frame: on a loaded machine frames are few, so
    // the scroll is awaited until well past the window (about 130 lines here), not to a fixed time.
    await eventually(
      () => page.evaluate((sel) => document.querySelector(sel).scrollTop > 21 * 250, SCROLLER),
      true,
      "scrolled far while dragging",
      30000,
    );
    await page.mouse.move(box.x + 30, box.y + box.height - 30, { steps: 2 });
    const top = await page.evaluate((sel) => document.querySelector(sel).scrollTop, SCROLLER);
    // While the button is down the text area's own selection stops at its window's edge; the
    // rest, down to the pointer, is drawn beside it.
    await eventually(
      () =>
        page
          .locator(".ed-tail .mc-sel")
          .count()
          .then((n) => n > 10),
      true,
      "the selection beyond the window is drawn while dragging",
    );
    await page.mouse.up();
    await eventually(() => page.locator(".ed-tail").count(), 0, "the drawn part goes with the release");
    const line = Math.floor((top + box.height - 30 - 8) / 21);
    await eventually(
      async () => {
        const d = await docState(page);
        return d.start === lineStart(t2, 2) && d.end >= lineStart(t2, line) && d.end <= lineStart(t2, line + 1);
      },
      true,
      `the drag from line 2 to line ${line}`,
    );
  },
  { timeoutMs: 60000 },
);

test(
  "editor window: select all then type; copy and cut of 100,000 lines take the document's text",
  async ({ page }) => {
    const text = numbered(100000);
    await setText(page, text);
    await select(page, lineStart(text, 50000));
    await watchClipboard(page);
    await page.keyboard.press("Control+a");
    await eventually(() => docState(page).then((s) => [s.start, s.end]), [0, text.length], "everything selected");
    await page.keyboard.press("Control+c");
    await eventually(
      async () => (await page.evaluate(() => window.__clip ?? "")).length,
      text.length,
      "the copy holds the whole text",
    );
    assert((await page.evaluate(() => window.__clip)) === text, "the copy is the document's text");
    await page.keyboard.press("Control+x");
    await expectState(page, { text: "" }, "cut leaves nothing");
    await eventually(
      async () => (await page.evaluate(() => window.__clip)).length,
      text.length,
      "the cut holds the whole text",
    );
    await page.keyboard.press("Control+z");
    await expectState(page, { text }, "undone");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("new");
    await expectState(page, { text: "new", sel: [3, 3] }, "select all, then typing replaces the whole text");
  },
  { timeoutMs: 90000 },
);

test(
  "editor window: multi-cursor edits over the whole document; find next across the window; undo far away",
  async ({ page }) => {
    const text = numbered(20000);
    await setText(page, text);
    await select(page, 2, 2); // in "line"
    await page.keyboard.press("Control+Shift+L");
    await page.keyboard.type("L");
    await expectState(page, { text: text.replaceAll("line", "L") }, "edited at 20,000 carets");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+z");
    await expectState(page, { text }, "undone");

    // An edit near the top, then far away: undo brings the caret and the window back to it.
    await select(page, lineStart(text, 3));
    await page.keyboard.type("a"); // one key: one undo step however slow the machine
    await page.keyboard.press("Control+End");
    await eventually(
      () => page.evaluate((sel) => document.querySelector(sel).scrollTop > 100000, SCROLLER),
      true,
      "at the end",
    );
    await page.keyboard.press("Control+z");
    await expectState(page, { text }, "undone far from the window");
    const s = await docState(page);
    await page.keyboard.type("Z");
    await expectState(
      page,
      { text: text.slice(0, s.start) + "Z" + text.slice(s.start) },
      "typing lands at the restored caret",
    );
    await page.keyboard.press("Control+z");

    // Find next goes to a match far outside the window.
    const far = text.replace("line 15000 some", "line 15000 needle");
    await setText(page, far);
    await select(page, 0);
    await page.keyboard.press("Control+f");
    await page.keyboard.type("needle");
    await page.keyboard.press("Enter");
    await eventually(
      () => page.evaluate(() => [...document.querySelectorAll(".ed-match mark.m-active")].map((m) => m.textContent)),
      ["needle"],
      "the far match is drawn as the active one",
    );
    const top = await page.evaluate((sel) => document.querySelector(sel).scrollTop, SCROLLER);
    assert(Math.abs(top / 21 - 15000) < 60, `scrolled to the match (row ${Math.round(top / 21)})`);
  },
  { timeoutMs: 90000 },
);

test(
  "editor window: multi-cursor keys at carets inside the window of a long document edit it as at every caret",
  async ({ page }) => {
    const text = numbered(20000);
    await setText(page, text);
    // Keys typed within the history's pause of the text's arrival join its step; the pause makes
    // the keys below a step of their own, so that undoing them stops at this text.
    await page.clock.runFor(500);
    const at = lineStart(text, 10000);
    await select(page, at + 1);
    for (let i = 0; i < 5; i++) await page.keyboard.press("Control+d");
    const keys = ["a", "b", "Backspace", "Enter", "Tab", "Delete"];
    for (const k of keys) await page.keyboard.press(k);
    const edited = (n) => `a\n  ${n} some words`;
    const lines = text.split("\n");
    for (let n = 10000; n < 10005; n++) lines[n] = edited(n);
    const want = lines.join("\n");
    await expectState(page, { text: want, multi: true }, "edited at five carets");
    const starts = [];
    for (let n = 10000, off = at; n < 10005; n++, off += edited(n - 1).length + 1) starts.push(off + 4);
    await expectState(page, { cursors: starts.map((p) => [p, p]) }, "a caret after each edit");
    // After Escape the text area types at its caret as before (a step of its own after a pause),
    // then undo goes back step by step (the six keys are one step or more on a slow machine).
    await page.keyboard.press("Escape");
    await page.clock.runFor(500);
    await page.keyboard.type("Q");
    const last = starts[starts.length - 1];
    await expectState(
      page,
      { text: want.slice(0, last) + "Q" + want.slice(last), multi: false },
      "typed after the multi-cursor edit",
    );
    await page.keyboard.press("Control+z");
    await expectState(page, { text: want }, "the typed key undone");
    const isText = () =>
      page.evaluate(([sel, t]) => document.querySelector(sel).editorDocument.state().text === t, [TA, text]);
    // Each undo is waited for (the text changes) before the next, so that a slow one is not
    // followed by a press past the text the test began with.
    const current = () => page.evaluate((sel) => document.querySelector(sel).editorDocument.state().text, TA);
    for (let i = 0; i < keys.length && !(await isText()); i++) {
      const before = await current();
      await page.keyboard.press("Control+z");
      await eventually(async () => (await current()) !== before, true, "an undo step taken");
    }
    await eventually(async () => !!(await isText()), true, "the multi-cursor edit undone");
  },
  { timeoutMs: 60000, clock: true },
);

test("editor window: typing at a caret the user scrolled away from shows the caret again", async ({ page }) => {
  const text = numbered(5000);
  await setText(page, text);
  await select(page, lineStart(text, 10) + 4);
  await page.evaluate((sel) => (document.querySelector(sel).scrollTop = 3000 * 21), SCROLLER);
  await nextFrame(page);
  await page.keyboard.type("Z");
  await expectState(
    page,
    { text: text.slice(0, lineStart(text, 10) + 4) + "Z" + text.slice(lineStart(text, 10) + 4) },
    "typed at the caret",
  );
  await eventually(
    () =>
      page.evaluate((sel) => {
        const sc = document.querySelector(sel);
        const row = 10 * 21 + 8;
        return row >= sc.scrollTop && row + 21 <= sc.scrollTop + sc.clientHeight;
      }, SCROLLER),
    true,
    "the caret's line is in view",
  );
});
