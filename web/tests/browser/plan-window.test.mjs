// The rows of a large file's plan that the page holds: those around the view, asked for as the
// view moves and drawn plain until they come; edits move them; a paste of many lines goes through
// the model; a file past the colour limit says so.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { activeTabName, statusBar } from "./app.mjs";
import { SCROLLER, TA, docState, select } from "./editor-page.mjs";

const LINES = 100000;
const bigText = (n = LINES) => Array.from({ length: n }, (_, i) => `const v_${i} = ${i};`).join("\n");
const lineStart = (text, line) => {
  let p = 0;
  for (let i = 0; i < line; i++) p = text.indexOf("\n", p) + 1;
  return p;
};
/** A row as a grammar would colour it: the keyword, the name as a function, the rest plain. */
const rowOf = (line, t) => {
  const m = /^(const)( )(v_\d+)(.*)$/.exec(t);
  if (!m) return { line, spans: [{ text: t, role: "plain" }] };
  return {
    line,
    spans: [
      { text: m[1], role: "keyword" },
      { text: m[2], role: "plain" },
      { text: m[3], role: "function" },
      { text: m[4], role: "plain" },
    ],
  };
};
const rowsOf = (text, first, count) => {
  const lines = text.split("\n");
  const end = Math.min(lines.length, first + count);
  const out = [];
  for (let i = Math.max(0, first); i < end; i++) out.push(rowOf(i, lines[i]));
  return { total_lines: lines.length, rows: out };
};

/** A back end that colours the rows it is asked for and remembers each analysed text by its generation. */
function windowedBackend(shell, files) {
  const texts = new Map();
  let generation = 0;
  shell
    .answer("read_file", (args) => {
      const text = files[args.path];
      return {
        path: args.path,
        text,
        language: "JavaScript",
        eol: "LF",
        encoding: "UTF-8",
        plan: rowsOf(text, 0, 200),
        limited: false,
      };
    })
    .answer("analyze", (args) => {
      texts.set(++generation, args.text);
      const plan =
        args.first === undefined ? rowsOf(args.text, 0, Infinity) : rowsOf(args.text, args.first, args.count);
      return {
        plan,
        diagnostics: [{ line: 1, start_col: 0, end_col: 5, severity: "error", message: "m" }],
        generation,
        limited: false,
      };
    })
    .answer("analyze_rows", (args) => {
      const text = texts.get(args.generation);
      return text === undefined ? null : { ...rowsOf(text, args.first, args.count), generation: args.generation };
    });
}

/** The names coloured as functions in the highlight layer, and the lines in view. */
const shown = (page) =>
  page.evaluate(
    ([sc]) => {
      const s = document.querySelector(sc);
      const first = Math.floor(s.scrollTop / 21);
      const names = [...document.querySelectorAll(".ed-hl .r-fn")].map((e) => e.textContent);
      return { first, visible: Math.floor(s.clientHeight / 21), names };
    },
    [SCROLLER],
  );

/** Whether every line in view (from its first whole line) is drawn with its colours. */
async function coloured(page, offset = 0) {
  const s = await shown(page);
  const want = Array.from({ length: s.visible - 1 }, (_, k) => `v_${s.first + 1 + k - offset}`);
  return want.every((n) => s.names.includes(n));
}

const scrollTo = (page, line) =>
  page.evaluate(([sc, y]) => (document.querySelector(sc).scrollTop = y), [SCROLLER, line * 21]);

async function openBig(page, shell, text) {
  shell.dialogAnswer("/w/big.js");
  await page.keyboard.press("Control+o");
  await eventually(() => activeTabName(page), "big.js", "opened");
  await eventually(() => docState(page).then((s) => s.text.length), text.length, "the text", 20000);
}

test(
  "plan window: scrolling a 100,000-line file brings the colours of the rows in view",
  async ({ page, shell }) => {
    const text = bigText();
    windowedBackend(shell, { "/w/big.js": text });
    await openBig(page, shell, text);
    await eventually(() => coloured(page), true, "the first screen comes coloured with the file");
    assertEqual(shell.callsOf("analyze").length, 0, "nothing asked for the first screen");

    // Far down: the rows are drawn plain until an analysis of the text brings them. Its marks are
    // not shown: they come with the analysis after an edit, as for any opened file.
    await scrollTo(page, 50000);
    await eventually(() => coloured(page), true, "the rows at line 50,000", 20000);
    const first = shell.callsOf("analyze")[0].args;
    assertEqual(
      [first.withDiagnostics, first.first <= 50000, first.first + first.count >= 50040],
      [false, true, true],
      "a window around the view",
    );
    assert(first.count < 1000, `rows asked: ${first.count}`);
    assertEqual(await page.locator(".ed-ln-err").count(), 0, "no marks");

    // Further on, the rows of the same text come by analyze_rows for that analysis.
    await scrollTo(page, 70000);
    await eventually(() => coloured(page), true, "the rows at line 70,000", 20000);
    assertEqual(shell.callsOf("analyze").length, 1, "no second analysis");
    const rows = shell.callsOf("analyze_rows").map((c) => c.args);
    assertEqual(
      rows.map((a) => [a.generation, a.first <= 70000 && a.first + a.count >= 70040]),
      [[1, true]],
      "analyze_rows",
    );
    // The page holds the rows near the view only.
    const held = await page.evaluate(() => document.querySelectorAll(".ed-hl .r-fn").length);
    assert(held < 300, `${held} rows drawn`);
  },
  { shell: "fake", timeoutMs: 90000 },
);

test(
  "plan window: an edit far from the view changes nothing in view, before any new rows come",
  async ({ page, shell }) => {
    const text = bigText();
    windowedBackend(shell, { "/w/big.js": text });
    await openBig(page, shell, text);
    await scrollTo(page, 50000);
    await eventually(() => coloured(page), true, "the rows at line 50,000", 20000);
    // From now on the back end answers nothing.
    shell.hold("analyze").hold("analyze_rows");
    await select(page, lineStart(text, 10));
    await page.keyboard.press("Enter");
    await page.keyboard.type("// new");
    await eventually(() => docState(page).then((s) => s.text.length), text.length + 7, "the edit");
    await scrollTo(page, 50001);
    await eventually(() => shown(page).then((s) => s.first), 50001, "back at the same lines");
    // The back end answers nothing now: the colours in view can only be the rows the page held.
    await eventually(() => coloured(page, 1), true, "every line in view keeps its colours, a line lower");
    const asked = shell.heldCalls("analyze_rows").map((c) => c.args.first);
    assert(
      asked.every((first) => first < 1000),
      `rows asked only near the edit: ${asked}`,
    );
    // Typing in view: only the edited line goes plain until the next analysis.
    const doc = (await docState(page)).text;
    await select(page, lineStart(doc, 50013) + "const v_50012".length);
    await page.keyboard.type("9");
    await eventually(() => docState(page).then((s) => s.text.includes("const v_500129 =")), true, "typed");
    const typed = await shown(page);
    assert(!typed.names.includes("v_50012") && !typed.names.includes("v_500129"), "the edited line is plain");
    assert(typed.names.includes("v_50011") && typed.names.includes("v_50013"), "its neighbours keep their colours");
  },
  { shell: "fake", timeoutMs: 90000 },
);

test(
  "plan window: a file past the colour limit says so in the status bar",
  async ({ page, shell }) => {
    shell.answer("read_file", (args) => ({
      path: args.path,
      text: "x".repeat(10),
      language: "JavaScript",
      eol: "LF",
      encoding: "UTF-8",
      plan: { total_lines: 1, rows: [] },
      limited: args.path.endsWith("huge.js"),
    }));
    shell.dialogAnswer("/w/huge.js");
    await page.keyboard.press("Control+o");
    await eventually(() => activeTabName(page), "huge.js", "opened");
    assert((await statusBar(page)).includes("Large file — shown without colours"), await statusBar(page));
    shell.dialogAnswer("/w/small.js");
    await page.keyboard.press("Control+o");
    await eventually(() => activeTabName(page), "small.js", "the other");
    assert(!(await statusBar(page)).includes("Large file"), await statusBar(page));
  },
  { shell: "fake" },
);

test(
  "plan window: a paste of 100,000 lines is made through the model and shows its end",
  async ({ page }) => {
    await page.locator(".tab-new").click();
    await page.locator(TA).focus();
    const text = bigText();
    await page.evaluate(
      ([sel, t]) => {
        const data = new DataTransfer();
        data.setData("text/plain", t);
        document
          .querySelector(sel)
          .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      },
      [TA, text],
    );
    await eventually(
      () => docState(page).then((s) => [s.text.length, s.start, s.end]),
      [text.length, text.length, text.length],
      "pasted, caret at its end",
    );
    assertEqual((await docState(page)).text, text, "the text");
    assert(
      await page.evaluate((sel) => document.querySelector(sel).value.split("\n").length < 400, TA),
      "the text area holds a window",
    );
    await eventually(
      () => page.evaluate((n) => document.querySelector(".ed-gutter").innerText.includes(String(n)), LINES),
      true,
      "the last line in view",
    );
    await page.keyboard.press("Control+z");
    await eventually(() => docState(page).then((s) => s.text), "", "undone");
  },
  { timeoutMs: 60000 },
);

/**
 * A clipboard event on the text area with `data` (a DataTransfer made in the page from
 * `entries`, or the one the last copy filled when entries is null); answers what the event left
 * on its DataTransfer.
 */
const clipboardEvent = (page, type, entries) =>
  page.evaluate(
    ([sel, type, entries]) => {
      const data = entries ? new DataTransfer() : (window.__copied ?? new DataTransfer());
      for (const [k, v] of entries ?? []) data.setData(k, v);
      document
        .querySelector(sel)
        .dispatchEvent(new ClipboardEvent(type, { clipboardData: data, bubbles: true, cancelable: true }));
      if (type !== "paste") window.__copied = data;
      return Object.fromEntries(
        data.types.map((t) => [t, t === "text/plain" ? data.getData(t).length : data.getData(t)]),
      );
    },
    [TA, type, entries],
  );

test.each([
  { what: "the copy made here", clipboard: "same", pasted: "copied" },
  { what: "another program's text (no token)", clipboard: "plain", pasted: "other" },
  { what: "another program's text beside an older token", clipboard: "stale", pasted: "other" },
])(
  "plan window: a large copy pasted back: {what}",
  async ({ page }, { clipboard, pasted }) => {
    await page.locator(".tab-new").click();
    await page.locator(TA).focus();
    const text = bigText(20000);
    const other = bigText(30000).toUpperCase();
    await clipboardEvent(page, "paste", [["text/plain", text]]);
    await eventually(() => docState(page).then((s) => s.text.length), text.length, "the text");
    await page.keyboard.press("Control+a");
    const copy = await clipboardEvent(page, "copy", null);
    assertEqual(copy["text/plain"], text.length, "the copied text");
    const token = copy["application/x-vorpane-copy"];
    assert(typeof token === "string" && token.length > 0, `a token beside it: ${JSON.stringify(copy)}`);
    await page.keyboard.press("End");
    await page.keyboard.press("Control+End");
    if (clipboard === "same") await clipboardEvent(page, "paste", null);
    else
      await clipboardEvent(page, "paste", [
        ["text/plain", other],
        ...(clipboard === "stale" ? [["application/x-vorpane-copy", `${token}-old`]] : []),
      ]);
    const want = text + (pasted === "copied" ? text : other);
    await eventually(
      () => docState(page).then((s) => [s.text.length, s.start]),
      [want.length, want.length],
      "pasted at the end",
    );
    assertEqual((await docState(page)).text, want, "the text");
  },
  { timeoutMs: 60000 },
);

test(
  "real back end: scrolling a 100,000-line file brings its colours",
  async ({ page, shell }) => {
    const dir = mkdtempSync(path.join(os.tmpdir(), "vor-planwin-"));
    const file = path.join(dir, "big.js");
    const text = bigText();
    writeFileSync(file, text);
    try {
      shell.dialogAnswer(file);
      await page.keyboard.press("Control+o");
      await eventually(() => activeTabName(page), "big.js", "opened", 20000);
      const keywordsInView = () =>
        page.evaluate(
          () => [...document.querySelectorAll(".ed-hl .r-kw")].filter((e) => e.textContent === "const").length,
        );
      await eventually(async () => (await keywordsInView()) > 20, true, "the first screen coloured", 30000);
      await scrollTo(page, 60000);
      await eventually(
        async () => (await shown(page)).first === 60000 && (await keywordsInView()) > 20,
        true,
        "colours at line 60,000",
        30000,
      );
      assert(!(await statusBar(page)).includes("Large file"), "not past the colour limit");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real", timeoutMs: 90000 },
);

test(
  "real back end: after an edit only the rows that changed come; an opened comment recolours the rows below",
  async ({ page, shell }) => {
    const dir = mkdtempSync(path.join(os.tmpdir(), "vor-planwin-"));
    const file = path.join(dir, "big.js");
    // A comment's end far below the view: a comment opened in view runs past its last line.
    const lines = bigText().split("\n");
    lines[50300] = "// */";
    const text = lines.join("\n");
    writeFileSync(file, text);
    // Every analyze goes to the real back end; its answers are kept with the length of their JSON.
    const answers = [];
    shell.answer("analyze", async (args) => {
      const a = await shell.backend.call("analyze", args);
      answers.push({ args, a, bytes: JSON.stringify(a).length });
      return a;
    });
    const answerFor = (needle) => answers.find((x) => x.args.text.includes(needle));
    const inView = () =>
      page.evaluate(() => ({
        keywords: [...document.querySelectorAll(".ed-hl .r-kw")].filter((e) => e.textContent === "const").length,
        comments: [...document.querySelectorAll(".ed-hl .r-cmt")].map((e) => e.textContent),
      }));
    try {
      shell.dialogAnswer(file);
      await page.keyboard.press("Control+o");
      await eventually(() => activeTabName(page), "big.js", "opened", 20000);
      await scrollTo(page, 50000);
      await eventually(
        async () => (await shown(page)).first === 50000 && (await inView()).keywords > 20,
        true,
        "colours at line 50,000",
        30000,
      );

      // One character typed in view: the answer holds its row only.
      let doc = (await docState(page)).text;
      await select(page, lineStart(doc, 50012) + "const v_50012".length);
      await page.keyboard.type("9");
      await eventually(() => Boolean(answerFor("v_500129 =")), true, "the edit's analysis", 30000);
      const one = answerFor("v_500129 =");
      assert(one.args.since !== undefined, "the page names the rows it holds");
      assertEqual([one.a.since, one.a.plan.rows.map((r) => r.line)], [one.args.since, [50012]], "only the edited row");
      assert(one.bytes < 2048, `the answer after one key: ${one.bytes} bytes`);

      // A comment opened at the start of a line in view takes in every line below it in view.
      doc = (await docState(page)).text;
      await select(page, lineStart(doc, 50010));
      await page.keyboard.type("/*");
      const keywordsBefore = (await inView()).keywords;
      const below = Array.from({ length: 20 }, (_, k) => `const v_${50013 + k} = ${50013 + k};`);
      await eventually(
        async () => {
          const v = await inView();
          return below.every((line) => v.comments.some((c) => c.includes(line)));
        },
        true,
        "the lines below in view drawn as a comment",
        30000,
      );
      const commented = (await inView()).keywords;
      assert(commented <= keywordsBefore - 20, `keywords: ${keywordsBefore} before, ${commented} after`);
      // Closed again: the lines below get their colours back.
      await page.keyboard.type("*/");
      await eventually(
        async () => {
          const v = await inView();
          return v.comments.length === 1 && v.comments[0] === "/**/" && v.keywords > 20;
        },
        true,
        "the colours back",
        30000,
      );
      assertEqual(await page.evaluate(() => document.querySelectorAll(".ed-hl .r-cmt").length), 1, "one comment");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real", timeoutMs: 120000 },
);
