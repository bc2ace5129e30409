// Keys typed right after a command opens an input go to that input, even when they come before
// the page has had a moment to itself (a loaded machine): the input has the focus by the end of
// the key press that opened it.
import { assertEqual, eventually, test } from "./harness.mjs";
import { editorText } from "./app.mjs";

const OPENERS = [
  { name: "Ctrl+K, the palette", key: "k", code: "KeyK", typed: "zoom", input: ".palette input" },
  { name: "Ctrl+F, the find bar", key: "f", code: "KeyF", typed: "needle", input: ".findbar .find-input" },
  { name: "Ctrl+G, the go-to-line box", key: "g", code: "KeyG", typed: "3", input: ".goto-input" },
];

test.each(OPENERS)("input focus: {name} takes the keys typed at once after it", async ({ page }, row) => {
  const before = await editorText(page);
  // The chord and the next keys in one go: nothing else runs on the page between them.
  const focused = await page.evaluate(
    ([key, code, typed]) => {
      const ta = document.querySelector("textarea.editor");
      ta.focus();
      ta.dispatchEvent(new KeyboardEvent("keydown", { key, code, ctrlKey: true, bubbles: true, cancelable: true }));
      const target = document.activeElement;
      document.execCommand("insertText", false, typed);
      return target.className;
    },
    [row.key, row.code, row.typed],
  );
  await eventually(
    () => page.locator(row.input).inputValue(),
    row.typed,
    `the typed text in ${row.input} (focus was on "${focused}")`,
  );
  assertEqual(await editorText(page), before, "the editor's text untouched");
});
