// Marks land on the text they name after characters outside the Basic Multilingual Plane and
// combining marks: the back end counts columns in characters, the page in UTF-16 code units, and
// every finding the back end sends is converted where it arrives.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { eventually, test } from "./harness.mjs";
import { activeTabName } from "./app.mjs";
import { TA } from "./editor-page.mjs";

/** The underlined texts of the diagnostic layer, in order. */
const marks = (page) => page.locator(".ed-diag .diag-err").allTextContents();

// Each line names "os" after a character of two code units (emoji, CJK Extension B) or a
// combining mark (a character of one code unit).
const TEXT = 's = "😀"; import os\nt = "𠀀"; import os\nu = "e\u0301"; import os\n';
const LINES = TEXT.split("\n").slice(0, 3);
/** A finding on "os" of each line, in characters as the back end counts them. */
const osMarks = LINES.map((l, line) => {
  const start = [...l.slice(0, l.indexOf("os"))].length;
  return { line, start_col: start, end_col: start + 2, severity: "error", message: "F401: 'os' imported but unused" };
});

async function openAndEdit(page, shell, file) {
  shell.dialogAnswer(file);
  await page.keyboard.press("Control+o");
  await eventually(() => activeTabName(page), path.basename(file), "opened");
  // An edit starts the analysis of the tab.
  await page.locator(TA).press("Control+End");
  await page.keyboard.type("x = 1\n");
}

const opened = (text) => (args) => ({
  path: args.path,
  text,
  language: "Python",
  eol: "LF",
  encoding: "UTF-8",
  plan: { total_lines: 1, rows: [] },
});
const plain = (text) => ({
  total_lines: text.split("\n").length,
  rows: text.split("\n").map((t, i) => ({ line: i, spans: [{ text: t, role: "plain" }] })),
});

test.each([
  {
    via: "analyze",
    setup: (s) =>
      s
        .answer("analyze", ({ text }) => ({ plan: plain(text), diagnostics: osMarks }))
        .answer("ext_diagnostics", null)
        .answer("style_diags", null),
  },
  {
    via: "ext_diagnostics",
    setup: (s) =>
      s
        .answer("analyze", ({ text }) => ({ plan: plain(text), diagnostics: [] }))
        .answer("ext_diagnostics", osMarks)
        .answer("style_diags", null),
  },
  {
    via: "style_diags",
    setup: (s) =>
      s
        .answer("analyze", ({ text }) => ({ plan: plain(text), diagnostics: [] }))
        .answer("ext_diagnostics", null)
        .answer("style_diags", osMarks),
  },
])(
  "marks: the findings of {via} underline os after an emoji, a CJK Extension B character and a combining mark",
  async ({ page, shell }) => {
    await openAndEdit(page, shell, "/w/marks.py");
    await eventually(() => marks(page), ["os", "os", "os"], "the underlined texts", 10000);
  },
  (row) => ({ shell: "fake", setup: (s) => row.setup(s.answer("read_file", opened(TEXT))) }),
);

test(
  "marks: the real back end's findings underline the names they are about",
  async ({ page, shell }) => {
    const dir = mkdtempSync(path.join(os.tmpdir(), "vorpane-marks-"));
    try {
      const file = path.join(dir, "marks.py");
      writeFileSync(
        file,
        TEXT.replace(/os/g, (_, i) => ["os", "sys", "re"][TEXT.slice(0, i).split("\n").length - 1]),
      );
      await openAndEdit(page, shell, file);
      // Each line: "multiple statements" at the semicolon, "imported but unused" on the name.
      await eventually(() => marks(page), [";", "os", ";", "sys", ";", "re"], "the underlined texts", 15000);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real", timeoutMs: 30000 },
);
