// The code editor with a real keyboard and mouse: its key bindings in both modes, Alt-click
// carets, dragging of text, undo steps in time, the drawn layers against the text area.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { DEMO_TEXT, toast } from "./app.mjs";
import {
  TA,
  editorState,
  expectAligned,
  expectState,
  lastPrevented,
  layerElementCount,
  pointOf,
  select,
  setText,
  watchDefaults,
} from "./editor-page.mjs";

// ---- key bindings ------------------------------------------------------------------------------

// Single-selection mode: text, selection, chord, expected text and selection, and whether the
// editor suppressed the key's default action. The tab is the demo tab "App.tsx" (comment "//").
const singleRows = [
  {
    name: "Ctrl+D selects the word at the caret",
    text: "foo bar foo",
    sel: [1, 1],
    chord: "Control+d",
    want: { text: "foo bar foo", sel: [0, 3], cursors: [[0, 3]] },
    prevented: true,
  },
  {
    name: "Ctrl+D on a selection adds the next occurrence",
    text: "foo bar foo",
    sel: [0, 3],
    chord: "Control+d",
    want: {
      text: "foo bar foo",
      sel: [8, 11],
      cursors: [
        [0, 3],
        [8, 11],
      ],
    },
    prevented: true,
  },
  {
    name: "Ctrl+D without a word keeps one caret",
    text: "a + b",
    sel: [2, 2],
    chord: "Control+d",
    want: { text: "a + b", sel: [2, 2], cursors: [[2, 2]] },
    prevented: true,
  },
  {
    name: "Ctrl+Shift+L selects every occurrence",
    text: "ab cab",
    sel: [0, 0],
    chord: "Control+Shift+L",
    want: {
      text: "ab cab",
      sel: [4, 6],
      cursors: [
        [0, 2],
        [4, 6],
      ],
    },
    prevented: true,
  },
  {
    name: "Ctrl+/ comments the lines",
    text: "  a\nb",
    sel: [0, 5],
    chord: "Control+/",
    want: { text: "  // a\n// b", sel: [3, 11] },
    prevented: true,
  },
  {
    name: "Ctrl+/ uncomments them",
    text: "  // a\n// b",
    sel: [0, 11],
    chord: "Control+/",
    want: { text: "  a\nb", sel: [0, 5] },
    prevented: true,
  },
  {
    name: "Ctrl+Shift+K on the line before a final newline takes that newline",
    text: "a\nb\n",
    sel: [3, 3],
    chord: "Control+Shift+K",
    want: { text: "a", sel: [1, 1] },
    prevented: true,
  },
  {
    name: "Ctrl+Shift+K on the only line",
    text: "abc",
    sel: [1, 1],
    chord: "Control+Shift+K",
    want: { text: "", sel: [0, 0] },
    prevented: true,
  },
  {
    name: "Alt+Down moves the line",
    text: "ab\ncd",
    sel: [1, 1],
    chord: "Alt+ArrowDown",
    want: { text: "cd\nab", sel: [4, 4] },
    prevented: true,
  },
  {
    name: "Alt+Up on the first line does nothing",
    text: "ab\ncd",
    sel: [1, 1],
    chord: "Alt+ArrowUp",
    want: { text: "ab\ncd", sel: [1, 1] },
    prevented: true,
  },
  {
    name: "Alt+Shift+Up duplicates the line",
    text: "ab\ncd",
    sel: [4, 4],
    chord: "Alt+Shift+ArrowUp",
    want: { text: "ab\ncd\ncd", sel: [7, 7] },
    prevented: true,
  },
  {
    name: "Alt+Shift+Down duplicates the last line",
    text: "ab\ncd",
    sel: [4, 4],
    chord: "Alt+Shift+ArrowDown",
    want: { text: "ab\ncd\ncd", sel: [7, 7] },
    prevented: true,
  },
  {
    name: "Alt+Up moves the line up",
    text: "ab\ncd\n",
    sel: [4, 4],
    chord: "Alt+ArrowUp",
    want: { text: "cd\nab\n", sel: [1, 1] },
    prevented: true,
  },
  {
    name: "Alt+Down on the last line does nothing",
    text: "ab\ncd",
    sel: [4, 4],
    chord: "Alt+ArrowDown",
    want: { text: "ab\ncd", sel: [4, 4] },
    prevented: true,
  },
  {
    name: "Tab replaces a one-line selection",
    text: "abc",
    sel: [1, 2],
    chord: "Tab",
    want: { text: "a  c", sel: [3, 3] },
    prevented: true,
  },
  {
    name: "Tab indents a block",
    text: "a\nb",
    sel: [0, 3],
    chord: "Tab",
    want: { text: "  a\n  b", sel: [2, 7] },
    prevented: true,
  },
  {
    name: "Shift+Tab outdents",
    text: "  a\n\tb",
    sel: [3, 6],
    chord: "Shift+Tab",
    want: { text: "a\nb", sel: [1, 3] },
    prevented: true,
  },
  {
    name: "Shift+Tab with nothing to outdent",
    text: "a",
    sel: [0, 0],
    chord: "Shift+Tab",
    want: { text: "a", sel: [0, 0] },
    prevented: true,
  },
  {
    name: "Enter is the text area's own",
    text: "ab",
    sel: [1, 1],
    chord: "Enter",
    want: { text: "a\nb", sel: [2, 2] },
    prevented: false,
  },
  {
    name: "Backspace is the text area's own",
    text: "ab",
    sel: [1, 1],
    chord: "Backspace",
    want: { text: "b", sel: [0, 0] },
    prevented: false,
  },
  {
    name: "a letter is the text area's own",
    text: "ab",
    sel: [1, 1],
    chord: "x",
    want: { text: "axb", sel: [2, 2] },
    prevented: false,
  },
];

test.each(singleRows)("editor keys (single): {name}", async ({ page }, row) => {
  await setText(page, row.text);
  await select(page, ...row.sel);
  await watchDefaults(page);
  await page.keyboard.press(row.chord);
  await eventually(
    () => editorState(page).then((s) => ({ text: s.text, sel: s.sel })),
    { text: row.want.text, sel: row.want.sel },
    "text and selection",
  );
  if (row.want.cursors) await expectState(page, { cursors: row.want.cursors, multi: true }, "cursors");
  await eventually(() => lastPrevented(page), row.prevented, "default suppressed");
});

// Multi-cursor mode: "ab ab" with carets at 2 and 5 (made by Ctrl+Shift+L and Right).
const multiRows = [
  {
    name: "a letter at every caret",
    chord: "x",
    want: {
      text: "abx abx",
      cursors: [
        [3, 3],
        [7, 7],
      ],
    },
    prevented: true,
  },
  {
    name: "a capital at every caret",
    chord: "Shift+X",
    want: {
      text: "abX abX",
      cursors: [
        [3, 3],
        [7, 7],
      ],
    },
    prevented: true,
  },
  {
    name: "Alt+letter is not inserted",
    chord: "Alt+x",
    want: {
      text: "ab ab",
      cursors: [
        [2, 2],
        [5, 5],
      ],
    },
    prevented: false,
  },
  {
    name: "Backspace at every caret",
    chord: "Backspace",
    want: {
      text: "a a",
      cursors: [
        [1, 1],
        [3, 3],
      ],
    },
    prevented: true,
  },
  {
    name: "Delete at every caret",
    chord: "Delete",
    want: {
      text: "abab",
      cursors: [
        [2, 2],
        [4, 4],
      ],
    },
    prevented: true,
  },
  {
    name: "Enter inserts a bare newline",
    chord: "Enter",
    want: {
      text: "ab\n ab\n",
      cursors: [
        [3, 3],
        [7, 7],
      ],
    },
    prevented: true,
  },
  {
    name: "Tab inserts two spaces",
    chord: "Tab",
    want: {
      text: "ab   ab  ",
      cursors: [
        [4, 4],
        [9, 9],
      ],
    },
    prevented: true,
  },
  {
    name: "Shift+Tab does nothing",
    chord: "Shift+Tab",
    want: {
      text: "ab ab",
      cursors: [
        [2, 2],
        [5, 5],
      ],
    },
    prevented: true,
  },
  {
    name: "Left moves every caret",
    chord: "ArrowLeft",
    want: {
      text: "ab ab",
      cursors: [
        [1, 1],
        [4, 4],
      ],
    },
    prevented: true,
  },
  {
    name: "Shift+Left extends every caret",
    chord: "Shift+ArrowLeft",
    want: {
      text: "ab ab",
      cursors: [
        [1, 2],
        [4, 5],
      ],
    },
    prevented: true,
  },
  {
    name: "Right moves every caret",
    chord: "ArrowRight",
    want: {
      text: "ab ab",
      cursors: [
        [3, 3],
        [5, 5],
      ],
    },
    prevented: true,
  },
  {
    name: "Shift+Right extends every caret",
    chord: "Shift+ArrowRight",
    want: {
      text: "ab ab",
      cursors: [
        [2, 3],
        [5, 5],
      ],
    },
    prevented: true,
  },
  {
    name: "Ctrl+Shift+L selects the word at the last caret everywhere",
    chord: "Control+Shift+L",
    want: {
      text: "ab ab",
      cursors: [
        [0, 2],
        [3, 5],
      ],
    },
    prevented: true,
  },
  {
    name: "Ctrl+D selects the word at the last caret",
    chord: "Control+d",
    want: {
      text: "ab ab",
      cursors: [
        [2, 2],
        [3, 5],
      ],
    },
    prevented: true,
  },
  {
    name: "Escape leaves multi-cursor mode",
    chord: "Escape",
    want: { text: "ab ab", cursors: [], multi: false },
    prevented: true,
  },
  {
    name: "Down leaves multi-cursor mode",
    chord: "ArrowDown",
    want: { text: "ab ab", cursors: [], multi: false },
    prevented: false,
  },
  {
    name: "Home leaves multi-cursor mode",
    chord: "Home",
    want: { text: "ab ab", cursors: [], multi: false },
    prevented: false,
  },
  {
    name: "PageUp leaves multi-cursor mode",
    chord: "PageUp",
    want: { text: "ab ab", cursors: [], multi: false },
    prevented: false,
  },
];

test.each(multiRows)("editor keys (multi): {name}", async ({ page }, row) => {
  await setText(page, "ab ab");
  await select(page, 0, 0);
  await page.keyboard.press("Control+Shift+L");
  await page.keyboard.press("ArrowRight");
  await expectState(
    page,
    {
      cursors: [
        [2, 2],
        [5, 5],
      ],
      multi: true,
    },
    "set-up",
  );
  await watchDefaults(page);
  await page.keyboard.press(row.chord);
  await eventually(
    () => editorState(page).then((s) => ({ text: s.text, cursors: s.cursors })),
    { text: row.want.text, cursors: row.want.cursors },
    "text and cursors",
  );
  if (row.want.multi === false) await expectState(page, { multi: false }, "mode");
  await eventually(() => lastPrevented(page), row.prevented, "default suppressed");
});

test("editor keys: a line comment where the language has none shows a message", async ({ page }) => {
  await page.keyboard.press("Control+n");
  await eventually(() => page.locator(".tab.active .tab-name").textContent(), "untitled-1.txt", "new tab");
  await setText(page, "a");
  await page.keyboard.press("Control+/");
  await eventually(() => toast(page), "No line comment for this language", "toast");
  await expectState(page, { text: "a" }, "unchanged");
});

test("editor keys (multi): Backspace removes a whole character outside the Basic Multilingual Plane", async ({
  page,
}) => {
  await setText(page, "x\u{1F600}x\u{1F600}");
  await select(page, 0, 0);
  await page.keyboard.press("Control+Shift+L");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await expectState(
    page,
    {
      cursors: [
        [3, 3],
        [6, 6],
      ],
    },
    "carets after the characters",
  );
  await page.keyboard.press("Backspace");
  await expectState(
    page,
    {
      text: "xx",
      cursors: [
        [1, 1],
        [2, 2],
      ],
    },
    "after Backspace",
  );
});

test("editor: paste in multi-cursor mode commits once and leaves the mode", async ({ page }) => {
  await setText(page, "ab ab");
  await select(page, 0, 0);
  await page.keyboard.press("Control+Shift+L");
  await page.keyboard.insertText("Z");
  await eventually(
    () => editorState(page).then((s) => [s.text, s.cursors.length, s.multi]),
    ["ab Z", 0, false],
    "after input",
  );
  await page.keyboard.type("q");
  await expectState(page, { text: "ab Zq" }, "next key lands at the caret");
});

// ---- mouse gestures ----------------------------------------------------------------------------

async function clickAt(page, offset, modifiers = []) {
  const p = await pointOf(page, offset);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(p.x + 1, p.y);
  for (const m of modifiers) await page.keyboard.up(m);
}

test("editor mouse: Alt-click adds carets and a plain click leaves multi-cursor mode", async ({ page }) => {
  await setText(page, "one two three");
  await select(page, 0, 0);
  await clickAt(page, 4, ["Alt"]);
  await eventually(
    () => editorState(page).then((s) => s.cursors),
    [
      [0, 0],
      [4, 4],
    ],
    "two carets",
  );
  await clickAt(page, 8, ["Alt"]);
  await eventually(
    () => editorState(page).then((s) => s.cursors),
    [
      [0, 0],
      [4, 4],
      [8, 8],
    ],
    "three carets",
  );
  await clickAt(page, 8, ["Alt"]);
  await expectState(
    page,
    {
      cursors: [
        [0, 0],
        [4, 4],
        [8, 8],
      ],
    },
    "no duplicate caret",
  );
  await page.keyboard.type("_");
  await expectState(page, { text: "_one _two _three" }, "typed at every caret");
  await clickAt(page, 2);
  await eventually(() => editorState(page).then((s) => [s.multi, s.cursors]), [false, []], "plain click");
  await page.keyboard.type("!");
  await expectState(page, { text: "_o!ne _two _three" }, "typing after the click");
});

async function drag(page, from, to, { alt = false, escape = false } = {}) {
  const a = await pointOf(page, from);
  const b = to.point ?? (await pointOf(page, to.offset));
  await page.mouse.move(a.x + 2, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, b.y, { steps: 3 });
  await page.mouse.move(b.x + 1, b.y, { steps: 3 });
  if (escape) await page.keyboard.press("Escape");
  if (alt) await page.keyboard.down("Alt");
  await page.mouse.up();
  if (alt) await page.keyboard.up("Alt");
}

test("editor mouse: dragging selected text moves it, with Alt copies it, Escape cancels", async ({ page }) => {
  await setText(page, "abc def ghi");
  await select(page, 0, 3);
  await drag(page, 1, { offset: 8 });
  await eventually(() => editorState(page).then((s) => [s.text, s.sel]), [" def abcghi", [5, 8]], "moved");
  await select(page, 5, 8);
  await drag(page, 6, { offset: 0 }, { alt: true });
  await eventually(() => editorState(page).then((s) => [s.text, s.sel]), ["abc def abcghi", [0, 3]], "copied");
  await select(page, 0, 3);
  await drag(page, 1, { offset: 10 }, { escape: true });
  await expectState(page, { text: "abc def abcghi", sel: [0, 3] }, "cancelled");
  await eventually(() => page.locator(".drop-caret").count(), 0, "drop caret gone");
});

test("editor mouse: a press inside a selection that moves under 3 px puts the caret there", async ({ page }) => {
  await setText(page, "abcdef");
  await select(page, 0, 4);
  const p = await pointOf(page, 2);
  await page.mouse.move(p.x + 1, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + 3, p.y + 2);
  await page.mouse.up();
  await expectState(page, { text: "abcdef", sel: [2, 2] }, "caret at the release point");
});

// ---- undo --------------------------------------------------------------------------------------

test(
  "editor undo: typing is split into steps by a pause over 400 ms",
  async ({ page }) => {
    await page.clock.pauseAt(new Date("2026-01-01T00:00:10Z"));
    await setText(page, "");
    await page.clock.runFor(1000);
    await page.keyboard.type("ab");
    await page.clock.runFor(400);
    await page.keyboard.type("c");
    await page.clock.runFor(401);
    await page.keyboard.type("de");
    await expectState(page, { text: "abcde" }, "typed");
    await page.keyboard.press("Control+z");
    await expectState(page, { text: "abc", sel: [3, 3] }, "first undo");
    await page.keyboard.press("Control+z");
    await expectState(page, { text: "" }, "second undo");
    await page.keyboard.press("Control+Shift+z");
    await expectState(page, { text: "abc" }, "redo");
    await page.keyboard.press("Control+y");
    await expectState(page, { text: "abcde", sel: [5, 5] }, "redo again");
  },
  { clock: true },
);

test("editor undo: the text area's own undo and redo never run", async ({ page }) => {
  await setText(page, "one");
  await page.keyboard.type(" two");
  await watchDefaults(page);
  for (const chord of ["Control+z", "Control+Shift+z", "Control+y"]) {
    await page.keyboard.press(chord);
    await eventually(() => lastPrevented(page), true, `${chord} default suppressed`);
  }
  const blocked = await page.evaluate((sel) => {
    const ta = document.querySelector(sel);
    return ["historyUndo", "historyRedo"].map((inputType) => {
      const e = new InputEvent("beforeinput", { inputType, bubbles: true, cancelable: true });
      ta.dispatchEvent(e);
      return e.defaultPrevented;
    });
  }, TA);
  assertEqual(blocked, [true, true], "history input events blocked");
});

test(
  "editor undo: restores a long text exactly after edits in it",
  async ({ page }) => {
    const lines = Array.from({ length: 3000 }, (_, i) => `line ${i} with some words`);
    const text = lines.join("\n");
    await setText(page, text);
    await page.clock.runFor(450); // a pause: the next edit is a step of its own
    await select(page, 0, 0);
    await page.keyboard.press("Control+Shift+L"); // every "line"
    await page.keyboard.type("L");
    await expectState(page, { text: text.replaceAll("line", "L") }, "edited at 3000 selections");
    await page.keyboard.press("Control+z");
    await expectState(page, { text }, "undone");
    await select(page, 10, 10);
    await page.clock.runFor(450);
    await page.keyboard.type("xyz");
    await page.keyboard.press("Control+z");
    await expectState(page, { text }, "undone again");
    await page.keyboard.press("Control+Shift+z");
    await expectState(page, { text: text.slice(0, 10) + "xyz" + text.slice(10) }, "redone");
  },
  { timeoutMs: 60000, clock: true },
);

test(
  "editor undo: the restored caret belongs to the tab",
  async ({ page }) => {
    await setText(page, "first tab text");
    await page.keyboard.press("Control+n");
    await setText(page, "x");
    await page.keyboard.type("yz");
    await page.keyboard.press("Control+1");
    await page.clock.runFor(450);
    await select(page, 5, 5);
    await page.keyboard.type("!");
    await page.keyboard.press("Control+z");
    await expectState(page, { text: "first tab text", sel: [14, 14] }, "caret of this tab's last edit");
  },
  { clock: true },
);
