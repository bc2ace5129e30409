// Saving never damages a file: files that are not UTF-8 open read-only, a save without edits
// writes nothing, a file changed by another program is not written over without a question, and
// the modified mark follows the text. Against the real back end (vorpane-ipc) with files on disk,
// except where the fake shell says so.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { activeTabName, editorText, statusBar, toast } from "./app.mjs";

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);
const utf16be = (s) => Buffer.from(s, "utf16le").swap16();

// What the editor shows for a file's bytes: UTF-8 with replacement characters (the byte-order
// mark kept), "\r\n" as "\n".
const shown = (bytes) => new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes).replace(/\r\n/g, "\n");
const encode = (text, eol) => Buffer.from(eol === "CRLF" ? text.replace(/\n/g, "\r\n") : text, "utf8");

const NOT_UTF8 = "Not UTF-8 — read-only";
const BINARY = "Binary — read-only";

const FILES = [
  { kind: "UTF-8", file: "utf8.txt", bytes: Buffer.from("café crème\n"), eol: "LF", readOnly: null },
  {
    kind: "UTF-8 with a byte-order mark",
    file: "bom.txt",
    bytes: Buffer.from("\uFEFFx = 1\n"),
    eol: "LF",
    readOnly: null,
  },
  { kind: "Latin-1", file: "latin1.txt", bytes: Buffer.from("café crème\n", "latin1"), eol: "LF", readOnly: NOT_UTF8 },
  {
    kind: "UTF-16 LE with a byte-order mark",
    file: "le.txt",
    bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("hi\r\n", "utf16le")]),
    eol: "LF",
    readOnly: BINARY,
  },
  {
    kind: "UTF-16 BE with a byte-order mark",
    file: "be.txt",
    bytes: Buffer.concat([Buffer.from([0xfe, 0xff]), utf16be("hi\r\n")]),
    eol: "LF",
    readOnly: BINARY,
  },
  { kind: "PNG", file: "dot.png", bytes: PNG, eol: "LF", readOnly: BINARY },
  { kind: "mixed line endings", file: "mixed.txt", bytes: Buffer.from("a\r\nb\nc\r\n"), eol: "CRLF", readOnly: null },
  { kind: "no final line break", file: "open.txt", bytes: Buffer.from("a\nb"), eol: "LF", readOnly: null },
  { kind: "NUL bytes", file: "nul.txt", bytes: Buffer.from("a\0b\n"), eol: "LF", readOnly: null },
];

/** Runs `fn` with a fresh folder, removed afterwards. */
async function inTempDir(fn) {
  const dir = mkdtempSync(path.join(tmpdir(), "vorpane-save-"));
  try {
    await fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
const isDirty = (page) => page.locator(".tab.active.dirty").count();
const badge = (page) => page.locator(".tab.active .tab-read-only").allTextContents();
const encodingChip = (page) => page.locator(".encoding-chip").textContent();
const openByKey = async (page, shell, file) => {
  shell.dialogAnswer(file);
  await page.keyboard.press("Control+o");
  await eventually(() => activeTabName(page), path.basename(file), "opened");
};
/** Waits until the page has run what the last key started (a save that writes nothing returns at once). */
const settled = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
const typeAtEnd = async (page, text) => {
  await page.locator("textarea.editor").press("Control+End");
  await page.keyboard.type(text);
};
const writes = (shell) => shell.callsOf("write_file").map((c) => c.args.path);

// Every kind of file through the four things a user does with it; the bytes on disk and the tab
// are checked after each.
test.each(FILES)(
  "save table: a {kind} file opened, saved unedited, edited and saved, saved as",
  async ({ page, shell }, row) => {
    await inTempDir(async (dir) => {
      const file = path.join(dir, row.file);
      writeFileSync(file, row.bytes);
      const mtime = statSync(file).mtimeMs;
      const text = shown(row.bytes);
      const name = row.file;

      // Open: the text as decoded; a file that is not UTF-8 says why it is read-only.
      await openByKey(page, shell, file);
      await eventually(() => editorText(page), text, "text shown");
      const status = await statusBar(page);
      assert(status.includes(row.readOnly ?? "saved") && status.includes(row.eol), `status bar: ${status}`);
      await eventually(() => badge(page), row.readOnly ? [row.readOnly] : [], "the tab's read-only mark");
      await eventually(
        () => encodingChip(page),
        row.readOnly === NOT_UTF8 ? "Not UTF-8" : row.readOnly ? "Binary" : "UTF-8",
        "encoding chip",
      );

      // Save without an edit: nothing written (a read-only file is refused, with the reason).
      await page.keyboard.press("Control+s");
      if (row.readOnly) {
        const why = row.readOnly === NOT_UTF8 ? "is not UTF-8" : "is a binary file";
        await eventually(
          () => toast(page),
          `Not saved — ${name} ${why} and opened read-only; Save As can write the text as shown to a new file`,
          "refused",
        );
      }
      await settled(page);
      assert(readFileSync(file).equals(row.bytes), "unedited save: the file's bytes changed");
      assertEqual(statSync(file).mtimeMs, mtime, "unedited save: the file was written");
      assertEqual(await isDirty(page), 0, "clean after the unedited save");

      // Edit and save.
      await typeAtEnd(page, "Z");
      if (row.readOnly) {
        await eventually(() => toast(page), `${row.readOnly}: ${name} cannot be changed`, "typing refused");
        assertEqual(await editorText(page), text, "typing changed a read-only tab");
        assertEqual(await isDirty(page), 0, "a read-only tab never becomes modified");
        await page.keyboard.press("Control+s");
        await eventually(
          async () => ((await toast(page)) ?? "").startsWith(`Not saved — ${name}`),
          true,
          "save refused",
        );
        await settled(page);
        assert(readFileSync(file).equals(row.bytes), "edited save: a read-only file's bytes changed");
      } else {
        await eventually(() => editorText(page), `${text}Z`, "typed");
        await eventually(() => isDirty(page), 1, "modified");
        await page.keyboard.press("Control+s");
        await eventually(() => isDirty(page), 0, "saved");
        assertEqual(
          readFileSync(file).toString("latin1"),
          encode(`${text}Z`, row.eol).toString("latin1"),
          "edited save: bytes on disk",
        );
      }
      // Only the edited save of an editable file wrote anything.
      assertEqual(writes(shell), row.readOnly ? [] : [file], "write_file calls");

      // Save As to a new path writes the text as shown; the tab becomes that file, editable.
      const before = readFileSync(file);
      const copy = path.join(dir, `copy-${row.file}`);
      const showing = await editorText(page);
      shell.dialogAnswer(copy);
      await page.keyboard.press("Control+Shift+s");
      await eventually(() => activeTabName(page), `copy-${row.file}`, "saved as");
      assertEqual(
        readFileSync(copy).toString("latin1"),
        encode(showing, row.eol).toString("latin1"),
        "save as: bytes of the new file",
      );
      assert(readFileSync(file).equals(before), "save as: the old file changed");
      await eventually(() => badge(page), [], "the new file is not read-only");
      await eventually(() => encodingChip(page), "UTF-8", "encoding chip after Save As");
      const after = await statusBar(page);
      assert(after.includes("saved") && !after.includes("read-only"), `status bar after Save As: ${after}`);
      await typeAtEnd(page, "Y");
      await eventually(async () => (await editorText(page)).endsWith("Y"), true, "the saved copy takes typing");
      await eventually(() => isDirty(page), 1, "the saved copy becomes modified");
    });
  },
  { shell: "real", storage: { "vorpane-fix-on-save": "0" }, timeoutMs: 30000 },
);

test(
  "save: an unedited tab is written when formatting on save changes its text",
  async ({ page, shell }) => {
    await inTempDir(async (dir) => {
      const file = path.join(dir, "a.json");
      writeFileSync(file, '{"a":1}');
      await openByKey(page, shell, file);
      await page.keyboard.press("Control+s");
      await eventually(() => readFileSync(file, "utf8"), '{\n  "a": 1\n}\n', "formatted and written");
      await eventually(() => isDirty(page), 0, "clean");
      assertEqual(await editorText(page), '{\n  "a": 1\n}\n', "the tab shows the written text");
    });
  },
  { shell: "real", storage: { "vorpane-fix-on-save": "0", "vorpane-format-on-save": "1" } },
);

// Changed on disk

const QUESTION = (name) => ({
  kind: "message",
  options: {
    message: `“${name}” has changed on disk since it was opened. Overwrite it with your version?`,
    title: "Changed on disk",
    kind: "warning",
    buttons: ["Overwrite", "Cancel"],
  },
});

/** Opens a file, types, and lets another program change the file (its size changes too). */
async function editedThenChanged(page, shell, dir) {
  const file = path.join(dir, "f.txt");
  writeFileSync(file, "mine\n");
  await openByKey(page, shell, file);
  await typeAtEnd(page, "my edit\n");
  writeFileSync(file, "theirs, longer\n");
  return file;
}

test.each([
  { answer: "Cancel", written: false },
  { answer: null, written: false }, // the dialog closed without a choice
  { answer: "Overwrite", written: true },
])(
  "changed on disk: a save asks first; answer {answer}",
  async ({ page, shell }, row) => {
    await inTempDir(async (dir) => {
      const file = await editedThenChanged(page, shell, dir);
      shell.dialogAnswer(row.answer);
      await page.keyboard.press("Control+s");
      await eventually(() => shell.dialogs.length, 2, "asked");
      assertEqual(shell.dialogs[1], QUESTION("f.txt"), "the question");
      if (row.written) {
        await eventually(() => isDirty(page), 0, "saved");
        assertEqual(readFileSync(file, "utf8"), "mine\nmy edit\n", "my version on disk");
        assertEqual(shell.callsOf("write_file").length, 2, "asked, then written");
      } else {
        await eventually(
          () => shell.callsOf("write_file").length,
          1,
          "one write_file call, answered with the question",
        );
        await settled(page);
        assertEqual(readFileSync(file, "utf8"), "theirs, longer\n", "their version kept");
        assertEqual(await isDirty(page), 1, "still modified");
        assert((await statusBar(page)).includes("● modified"), "status bar");
      }
    });
  },
  { shell: "real", storage: { "vorpane-fix-on-save": "0" } },
);

test(
  "changed on disk: a change between the answer and the write is asked about again",
  async ({ page, shell }) => {
    await inTempDir(async (dir) => {
      const file = await editedThenChanged(page, shell, dir);
      // While the question is shown, the other program writes again.
      shell.dialogAnswer(() => {
        writeFileSync(file, "theirs, changed once more\n");
        return "Overwrite";
      }, "Overwrite");
      await page.keyboard.press("Control+s");
      await eventually(() => isDirty(page), 0, "saved after the second question");
      assertEqual(shell.dialogs.slice(1), [QUESTION("f.txt"), QUESTION("f.txt")], "asked twice");
      assertEqual(readFileSync(file, "utf8"), "mine\nmy edit\n", "my version on disk");
      assertEqual(shell.callsOf("write_file").length, 3, "write_file calls");
      // Written by us: the next save asks nothing.
      await typeAtEnd(page, "more\n");
      await page.keyboard.press("Control+s");
      await eventually(() => readFileSync(file, "utf8"), "mine\nmy edit\nmore\n", "saved again");
      assertEqual(shell.dialogs.length, 3, "no further question");
    });
  },
  { shell: "real", storage: { "vorpane-fix-on-save": "0" } },
);

test(
  "changed on disk: a file deleted on disk is written again without a question",
  async ({ page, shell }) => {
    await inTempDir(async (dir) => {
      const file = path.join(dir, "f.txt");
      writeFileSync(file, "mine\n");
      await openByKey(page, shell, file);
      await typeAtEnd(page, "more\n");
      unlinkSync(file);
      await page.keyboard.press("Control+s");
      await eventually(() => existsSync(file) && readFileSync(file, "utf8"), "mine\nmore\n", "written again");
      await eventually(() => isDirty(page), 0, "saved");
      assertEqual(shell.dialogs.length, 1, "only the open dialog");
    });
  },
  { shell: "real", storage: { "vorpane-fix-on-save": "0" } },
);

// The modified mark (issue 29, item 9): it follows the text, compared with the text as last
// opened or saved.

const modified = async (page) => [await isDirty(page), (await statusBar(page)).includes("● modified")];

test(
  "modified mark: undo back to the opened or saved text clears it; redo and further undo set it again",
  async ({ page, shell }) => {
    shell.dialogAnswer("/w/a.py");
    await page.keyboard.press("Control+o");
    await eventually(() => activeTabName(page), "a.py", "opened");
    await page.locator("textarea.editor").press("Control+End");
    await page.keyboard.insertText("y = 2\n");
    await eventually(() => modified(page), [1, true], "typed");
    await page.keyboard.press("Control+z");
    await eventually(() => editorText(page), "x = 1\n", "undone");
    await eventually(() => modified(page), [0, false], "undo to the opened text");
    await page.keyboard.press("Control+Shift+z");
    await eventually(() => modified(page), [1, true], "redo");
    // Typing back to the opened text clears it as well.
    for (let i = 0; i < 6; i++) await page.keyboard.press("Backspace");
    await eventually(() => editorText(page), "x = 1\n", "deleted again");
    await eventually(() => modified(page), [0, false], "typed back to the opened text");

    await page.keyboard.insertText("z");
    // Undo and redo close the step, so that the next typing is a step of its own.
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+Shift+z");
    await eventually(() => editorText(page), "x = 1\nz", "typed");
    await page.keyboard.press("Control+s");
    await eventually(() => isDirty(page), 0, "saved");
    await page.keyboard.insertText("!");
    await eventually(() => modified(page), [1, true], "typed after the save");
    await page.keyboard.press("Control+z");
    await eventually(() => editorText(page), "x = 1\nz", "back to the saved text");
    await eventually(() => modified(page), [0, false], "undo to the saved text");
    await page.keyboard.press("Control+z");
    await eventually(async () => (await editorText(page)) !== "x = 1\nz", true, "undone past the save");
    await eventually(() => modified(page), [1, true], "the text before the save is no longer the file's");
  },
  {
    shell: "fake",
    storage: { "vorpane-fix-on-save": "0" },
    setup: (s) =>
      s
        .answer("read_file", (a) => ({
          path: a.path,
          text: "x = 1\n",
          language: "Python",
          eol: "LF",
          encoding: "UTF-8",
          plan: {
            total_lines: 2,
            rows: [
              { line: 0, spans: [{ text: "x = 1", role: "plain" }] },
              { line: 1, spans: [{ text: "", role: "plain" }] },
            ],
          },
        }))
        .answer("write_file", null)
        .answer("rehighlight", (a) => ({
          total_lines: 1,
          rows: [{ line: 0, spans: [{ text: a.text, role: "plain" }] }],
        })),
  },
);
