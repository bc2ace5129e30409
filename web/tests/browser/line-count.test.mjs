// One line count: the options bar counts the lines of the page's own document, as the gutter
// numbers them (a text ending in "\n" has an empty last line), whatever plan the back end sent.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { eventually, test } from "./harness.mjs";
import { activeTabName } from "./app.mjs";
import { TA } from "./editor-page.mjs";

const optionsBarCount = (page) => page.locator(".line-count").textContent();
const lastGutterNumber = (page) => page.locator(".ed-gutter .ed-ln").last().textContent();

/** 17 lines, each ended by "\n": the gutter numbers 18. */
const TEXT = Array.from({ length: 17 }, (_, i) => `x${i} = ${i}\n`).join("");

/** Both counts agree with `n` lines. */
async function expectLines(page, n, when) {
  await eventually(() => lastGutterNumber(page), String(n), `gutter ${when}`);
  await eventually(() => optionsBarCount(page), `${n} lines`, `options bar ${when}`);
}

async function openAndEdit(page, shell, file) {
  shell.dialogAnswer(file);
  await page.keyboard.press("Control+o");
  await eventually(() => activeTabName(page), path.basename(file), "opened");
  await expectLines(page, 18, "after opening");
  await page.locator(TA).press("Control+Home");
  await page.keyboard.type("y");
  await expectLines(page, 18, "after the first edit");
  await page.keyboard.press("Enter");
  await expectLines(page, 19, "after a new line");
}

test(
  "line count: a file ending in a line break counts its empty last line, before and after an edit (back end's plan)",
  async ({ page, shell }) => {
    await openAndEdit(page, shell, "/w/seventeen.py");
  },
  {
    shell: "fake",
    // The back end's plan has no row after a final line break.
    setup: (s) =>
      s
        .answer("read_file", (args) => ({
          path: args.path,
          text: TEXT,
          language: "Python",
          eol: "LF",
          encoding: "UTF-8",
          plan: {
            total_lines: 17,
            rows: TEXT.split("\n")
              .slice(0, 17)
              .map((t, i) => ({ line: i, spans: [{ text: t, role: "plain" }] })),
          },
        }))
        .answer("analyze", () => new Promise(() => {})),
  },
);

test(
  "line count: the same with the real back end",
  async ({ page, shell }) => {
    const dir = mkdtempSync(path.join(tmpdir(), "vorpane-lines-"));
    try {
      const file = path.join(dir, "seventeen.py");
      writeFileSync(file, TEXT);
      await openAndEdit(page, shell, file);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real" },
);

test("line count: a new tab has one line", async ({ page }) => {
  await page.locator(".tab-new").click();
  await expectLines(page, 1, "in a new tab");
});
