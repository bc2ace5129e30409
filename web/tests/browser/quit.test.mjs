// File ▸ Quit and Ctrl+Q: the same question about unsaved tabs as closing the window, then the
// window goes (with the shell; in a plain browser the entry is disabled).
import { assertEqual, eventually, settled, test } from "./harness.mjs";
import { runMenu, setEditorText } from "./app.mjs";

const dirtyTabs = async (page, n) => {
  for (let i = 0; i < n; i++) {
    await page.locator(".tab-new").click();
    await setEditorText(page, `t${i}`);
    await eventually(() => page.locator(".tab.active.dirty").count(), 1, "the tab is dirty");
  }
};

const QUIT = {
  key: (page) => page.keyboard.press("Control+q"),
  menu: (page) => runMenu(page, "File", "Quit"),
};

const ROWS = [];
for (const via of Object.keys(QUIT)) {
  ROWS.push(
    { via, dirty: 0, answer: null, message: null, closes: true },
    {
      via,
      dirty: 1,
      answer: "Discard Changes",
      message: '"untitled-1.txt" has unsaved changes. Quit without saving?',
      closes: true,
    },
    {
      via,
      dirty: 2,
      answer: "Discard Changes",
      message: "2 files have unsaved changes. Quit without saving?",
      closes: true,
    },
    {
      via,
      dirty: 1,
      answer: "Cancel",
      message: '"untitled-1.txt" has unsaved changes. Quit without saving?',
      closes: false,
    },
  );
}

test.each(ROWS)(
  "quit from the {via} with {dirty} dirty tab(s), answer {answer}",
  async ({ page, shell }, row) => {
    await dirtyTabs(page, row.dirty);
    if (row.answer) shell.dialogAnswer(row.answer);
    await QUIT[row.via](page);
    if (row.message) {
      await eventually(
        () => shell.dialogs.map((d) => d.options),
        [{ message: row.message, title: "Unsaved changes", kind: "warning", buttons: ["Discard Changes", "Cancel"] }],
        "one question, as closing the window asks",
      );
    }
    if (row.closes) {
      await eventually(() => shell.destroyedCount(), 1, "the window destroyed");
      // Once confirmed, a close request of the window passes without a second question.
      assertEqual(await shell.requestClose(), true, "a later close request passes");
    } else {
      // The answer has reached the page: the window stays, and a later Quit asks again.
      await settled(page);
      assertEqual(await shell.destroyedCount(), 0, "the window stays");
      shell.dialogAnswer("Cancel");
      await QUIT[row.via](page);
      await eventually(() => shell.dialogs.length, 2, "asked again");
    }
    assertEqual(shell.dialogs.length, row.message === null ? 0 : row.closes ? 1 : 2, "questions asked");
  },
  { shell: "fake" },
);

test("quit in a plain browser: the entry is disabled and Ctrl+Q does nothing", async ({ page }) => {
  await runMenu(page, "File", "New File");
  await page.keyboard.press("Control+q");
  await page.locator(".menu-name", { hasText: "File" }).click();
  await eventually(() => page.locator(".menu-item", { hasText: "Quit" }).isEnabled(), false, "disabled");
});
