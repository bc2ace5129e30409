// Analysis while typing: when the plan and the marks are asked for, which answers count, what a
// TypeScript tab and a tab of a removed language package do, and the real back end's plans.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { assert, assertEqual, eventually, reject, settled, test } from "./harness.mjs";
import { DEMO_TEXT, activeTabName, clickTab, editorText, runMenu } from "./app.mjs";
import { TA, docState, select } from "./editor-page.mjs";

const START = new Date("2026-01-01T00:00:10Z");

/** A plan of a text with every line's first word in one role and the rest plain. */
function planOf(text, role = "keyword") {
  const lines = text.split("\n");
  return {
    total_lines: lines.length,
    rows: lines.map((l, i) => {
      const m = /^(\S*)(.*)$/.exec(l);
      const spans = [
        { text: m[1], role },
        { text: m[2], role: "plain" },
      ].filter((s) => s.text !== "");
      return { line: i, spans: spans.length ? spans : [{ text: "", role: "plain" }] };
    }),
  };
}

const mark = (line, start_col, end_col, message = "m", severity = "error") => ({
  line,
  start_col,
  end_col,
  severity,
  message,
});

/** The underlined texts of the diagnostic layer, in order. */
const marks = (page) => page.locator(".ed-diag .diag-err").allTextContents();
/** "class:text" of each drawn piece of the highlight layer that is not plain. */
const colours = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".ed-hl .ed-layer-inner span")]
      .filter((s) => s.className !== "r-plain")
      .map((s) => `${s.className}:${s.textContent}`),
  );

/** Types a text one key at a time, letting `gap` ms of page time pass after each key. */
async function typeSlowly(page, text, gap) {
  for (const ch of text) {
    await page.keyboard.type(ch);
    await page.clock.runFor(gap);
  }
}

async function newTab(page) {
  await page.locator(".tab-new").click();
  await page.locator(TA).focus();
}

const counts = (shell) => ["analyze", "ext_diagnostics", "style_diags"].map((c) => shell.callsOf(c).length);

test(
  "analysis: one analyze 140 ms after the last key, ext_diagnostics and style_diags 400 ms later",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    await newTab(page);
    await typeSlowly(page, "x = 1", 100);
    await settled(page);
    assertEqual(counts(shell), [0, 0, 0], "nothing while typing");
    await page.clock.runFor(39);
    await settled(page);
    assertEqual(counts(shell), [0, 0, 0], "nothing at 139 ms");
    await page.clock.runFor(1);
    await shell.waitForCalls("analyze");
    assertEqual(
      shell.callsOf("analyze").map((c) => c.args),
      [{ id: 2, path: "untitled-1.txt", text: "x = 1", withDiagnostics: true }],
      "analyze",
    );
    await eventually(() => marks(page), ["x"], "syntax marks of the answer");
    await eventually(() => colours(page), ["r-kw:x"], "plan of the answer");
    await page.clock.runFor(399);
    await settled(page);
    assertEqual(counts(shell), [1, 0, 0], "no second stage at 399 ms");
    await page.clock.runFor(1);
    await shell.waitForCalls("ext_diagnostics");
    await shell.waitForCalls("style_diags");
    assertEqual(shell.callsOf("ext_diagnostics")[0].args, { path: "untitled-1.txt", text: "x = 1" }, "ext_diagnostics");
    assertEqual(shell.callsOf("style_diags")[0].args, { path: "untitled-1.txt", text: "x = 1" }, "style_diags");
    // The outside diagnostics replace the syntax marks; the style marks come after them.
    await eventually(() => marks(page), ["=", "1"], "outside and style marks");
    await eventually(() => page.locator(".ed-ln-err").allTextContents(), ["1"], "gutter");
    await page.clock.runFor(5000);
    await settled(page);
    assertEqual(counts(shell), [1, 1, 1], "one request per stage for the burst");
  },
  {
    shell: "fake",
    clock: true,
    setup: (shell) =>
      shell
        .answer("analyze", (args) => ({ plan: planOf(args.text), diagnostics: [mark(0, 0, 1, "syntax")] }))
        .answer("ext_diagnostics", [mark(0, 4, 5, "outside")])
        .answer("style_diags", [mark(0, 2, 3, "style", "warning")]),
  },
);

test.each([
  { held: true, want: [{ path: "untitled-1.txt", id: 2, generation: 7 }] },
  {
    held: false,
    want: [
      { path: "untitled-1.txt", id: 2, generation: 7 },
      { path: "untitled-1.txt", text: "x = 1" },
    ],
  },
])(
  "analysis: the second stage names the text its analysis holds (held by the back end: {held})",
  async ({ page, shell }, { held, want }) => {
    // The back end holds the texts of the generations in `kept`; a call naming another is rejected.
    const kept = new Set(held ? [7] : []);
    const findings = (list) => (args) => {
      if (args.generation === undefined) return list;
      return kept.has(args.generation)
        ? list
        : reject(`no analysed text of generation ${args.generation} for tab ${args.id}`);
    };
    shell
      .answer("analyze", (args) => ({ plan: planOf(args.text), diagnostics: [], generation: 7, limited: false }))
      .answer("ext_diagnostics", findings([mark(0, 4, 5, "outside")]))
      .answer("style_diags", findings([mark(0, 2, 3, "style", "warning")]));
    await page.clock.pauseAt(START);
    await newTab(page);
    await typeSlowly(page, "x = 1", 100);
    await page.clock.runFor(140);
    await shell.waitForCalls("analyze");
    await eventually(() => colours(page), ["r-kw:x"], "the analysis answered");
    await page.clock.runFor(400);
    await shell.waitForCalls("ext_diagnostics", want.length);
    await shell.waitForCalls("style_diags", want.length);
    assertEqual(
      shell.callsOf("ext_diagnostics").map((c) => c.args),
      want,
      "ext_diagnostics",
    );
    assertEqual(
      shell.callsOf("style_diags").map((c) => c.args),
      want,
      "style_diags",
    );
    await eventually(() => marks(page), ["=", "1"], "outside and style marks");
  },
  { shell: "fake", clock: true },
);

test(
  "analysis: a text past the back end's parse limit is shown plain without asking for a plan",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    await newTab(page);
    await typeSlowly(page, "ab", 540);
    await eventually(() => colours(page).then((c) => c.length > 0), true, "the short text is coloured");
    const before = counts(shell);
    // Over a million code units (so over 1 MiB of UTF-8): the answer would be a plain plan without
    // syntax marks; the page makes it without sending the text.
    const big = "abc def\n".repeat(140000);
    await page.evaluate(
      ([sel, t]) => {
        const el = document.querySelector(sel);
        el.setSelectionRange(0, el.value.length);
        el.dispatchEvent(
          new InputEvent("beforeinput", { bubbles: true, cancelable: true, inputType: "insertFromPaste" }),
        );
        el.value = t;
        el.setSelectionRange(0, 0);
        el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
      },
      [TA, big],
    );
    await page.clock.runFor(540);
    await settled(page);
    assertEqual(counts(shell)[0], before[0], "no analyze for the long text");
    // Plain text has no outside diagnostics or style marks: nothing is sent for them either.
    assertEqual(counts(shell).slice(1), [before[1], before[2]], "no second stage for the long plain text");
    await eventually(() => colours(page), [], "drawn plain");
  },
  {
    shell: "fake",
    clock: true,
    setup: (shell) =>
      shell
        .answer("analyze", (args) => ({ plan: planOf(args.text), diagnostics: [mark(0, 0, 1, "syntax")] }))
        .answer("ext_diagnostics", [mark(0, 1, 2, "outside")])
        .answer("style_diags", []),
    timeoutMs: 60000,
  },
);

test(
  "analysis: answers of older requests are dropped per stage; null leaves the marks",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    await newTab(page);
    await typeSlowly(page, "a", 540);
    await typeSlowly(page, "b", 540);
    await eventually(
      () => [shell.heldCalls("analyze").length, shell.heldCalls("ext_diagnostics").length],
      [2, 2],
      "held calls",
    );
    const analyses = shell.heldCalls("analyze");
    const outside = shell.heldCalls("ext_diagnostics");
    await analyses[1].release({ plan: planOf("ab", "string"), diagnostics: [] });
    await eventually(() => colours(page), ["r-str:ab"], "newer plan");
    await analyses[0].release({ plan: planOf("a", "keyword"), diagnostics: [mark(0, 0, 1)] });
    await settled(page);
    assertEqual(await colours(page), ["r-str:ab"], "older plan dropped");
    assertEqual(await marks(page), [], "older syntax marks dropped");
    await outside[1].release([mark(0, 1, 2)]);
    await eventually(() => marks(page), ["b"], "newer outside marks");
    await outside[0].release([mark(0, 0, 1)]);
    await settled(page);
    assertEqual(await marks(page), ["b"], "older outside marks dropped");
    // A null answer of the newest second stage leaves the marks as they were.
    await typeSlowly(page, "c", 540);
    await eventually(() => shell.heldCalls("analyze").length, 3, "the third analyze");
    await shell.heldCalls("analyze")[2].release({ plan: planOf("abc"), diagnostics: [mark(0, 2, 3)] });
    await eventually(() => marks(page), ["c"], "syntax marks of the third analyze");
    await eventually(() => shell.heldCalls("ext_diagnostics").length, 3, "the third second stage");
    await shell.heldCalls("ext_diagnostics")[2].release(null);
    await settled(page);
    assertEqual(await marks(page), ["c"], "null changes nothing");
  },
  {
    shell: "fake",
    clock: true,
    setup: (shell) => shell.hold("analyze").hold("ext_diagnostics").answer("style_diags", null),
  },
);

test(
  "analysis: the edited tab gets its answer even after switching tabs",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    await newTab(page);
    await typeSlowly(page, "kw", 10);
    await clickTab(page, "App.tsx");
    await page.clock.runFor(140);
    await shell.waitForCalls("analyze");
    assertEqual(
      shell.callsOf("analyze")[0].args,
      { id: 2, path: "untitled-1.txt", text: "kw", withDiagnostics: true },
      "analyze",
    );
    await page.clock.runFor(400);
    await shell.waitForCalls("style_diags");
    await settled(page);
    assertEqual(await marks(page), [], "the active tab has no marks");
    assertEqual(await editorText(page), DEMO_TEXT, "active tab");
    await clickTab(page, "untitled-1.txt");
    await eventually(() => colours(page), ["r-kw:kw"], "plan reached the edited tab");
    await eventually(() => marks(page), ["w"], "marks reached the edited tab");
  },
  {
    shell: "fake",
    clock: true,
    setup: (shell) =>
      shell
        .answer("analyze", (args) => ({ plan: planOf(args.text), diagnostics: [] }))
        .answer("ext_diagnostics", [mark(0, 1, 2)])
        .answer("style_diags", []),
  },
);

test(
  "analysis: a TypeScript tab gets its marks from the checker and never asks ext_diagnostics",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    await select(page, DEMO_TEXT.length, DEMO_TEXT.length);
    await typeSlowly(page, "\nconsole.log(totl);", 5);
    await page.clock.runFor(140);
    await shell.waitForCalls("analyze");
    const text = `${DEMO_TEXT}\nconsole.log(totl);`;
    assertEqual(shell.callsOf("analyze")[0].args, { id: 1, path: "App.tsx", text, withDiagnostics: false }, "analyze");
    // The checker's first run loads the library files on its own thread: real time, not page time.
    await eventually(() => marks(page), ["totl"], "checker mark", 60000);
    await page.clock.runFor(400);
    await shell.waitForCalls("style_diags");
    await eventually(() => marks(page), ["c", "totl"], "checker and style marks");
    await page.clock.runFor(2000);
    await settled(page);
    assertEqual(shell.callsOf("ext_diagnostics").length, 0, "no ext_diagnostics");
    await eventually(
      async () => (await colours(page)).includes("r-fn:console.log(totl);"),
      true,
      "the answer's plan is drawn",
    );
  },
  {
    shell: "fake",
    clock: true,
    timeoutMs: 90000,
    setup: (shell) =>
      shell
        // Its diagnostics are not used for a TypeScript tab.
        .answer("analyze", (args) => ({ plan: planOf(args.text, "function"), diagnostics: [mark(0, 0, 6)] }))
        .answer("style_diags", [mark(5, 0, 1, "style", "warning")]),
  },
);

test(
  "analysis: with style warnings off no style_diags is sent; switching them off clears the style marks",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    await newTab(page);
    await typeSlowly(page, "ab", 5);
    await page.clock.runFor(540);
    await eventually(() => counts(shell), [1, 1, 1], "both second-stage requests");
    await eventually(() => marks(page), ["a", "b"], "outside and style marks");
    await runMenu(page, "Format", "Style Warnings: On");
    await eventually(() => marks(page), ["a"], "style marks cleared at once");
    await page.locator(TA).focus();
    await typeSlowly(page, "c", 540);
    await eventually(() => counts(shell), [2, 2, 1], "no style_diags while off");
    await settled(page);
    assertEqual(counts(shell), [2, 2, 1], "still no style_diags while off");
    await runMenu(page, "Format", "Style Warnings: Off");
    await page.clock.runFor(1000);
    await settled(page);
    assertEqual(counts(shell), [2, 2, 1], "switching on requests nothing");
    await page.locator(TA).focus();
    await typeSlowly(page, "d", 540);
    await eventually(() => counts(shell), [3, 3, 2], "the next edit asks again");
    await eventually(() => marks(page), ["a", "b"], "style marks back");
  },
  {
    shell: "fake",
    clock: true,
    setup: (shell) =>
      shell
        .answer("analyze", (args) => ({ plan: planOf(args.text), diagnostics: [] }))
        .answer("ext_diagnostics", [mark(0, 0, 1)])
        .answer("style_diags", [mark(0, 1, 2, "style", "warning")]),
  },
);

test(
  "analysis: a tab of a removed language package is drawn plain, without marks or requests",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    assert((await colours(page)).length > 0, "the demo document starts highlighted");
    await select(page, 0, 0);
    await typeSlowly(page, "x", 10);
    await page.clock.runFor(2000);
    await settled(page);
    assertEqual(counts(shell), [0, 0, 0], "no request");
    await eventually(() => colours(page), [], "plain");
    assertEqual(await page.locator(".ed-diag").count(), 0, "no marks");
    // A file of no package is always analysed.
    await newTab(page);
    await typeSlowly(page, "y", 600);
    await eventually(() => counts(shell), [1, 1, 1], "a .txt tab is analysed");
  },
  {
    shell: "fake",
    clock: true,
    storage: { "vorpane-langpacks": '["python","rust"]' },
    setup: (shell) =>
      shell
        .answer("analyze", (args) => ({ plan: planOf(args.text), diagnostics: [] }))
        .answer("ext_diagnostics", [])
        .answer("style_diags", []),
  },
);

// ---- the real back end -----------------------------------------------------------------------

/** A recorded editing session of the demo document: [offset, deleted length, inserted text]. */
const SESSION = [
  [0, 0, "// "],
  [35, 0, "\n"],
  [36, 0, "const f =\n  function () {};\n"],
  [48, 14, "5"],
  [36, 0, "/* open "],
  [44, 0, "*/"],
  [0, 3, ""],
  [80, 0, 'const s = "unterminated\n'],
  [103, 0, '";'],
  [20, 5, "React"],
  [60, 0, "\tlet x: number = 1;\n"],
  [DEMO_TEXT.length, 0, "\nexport default total;\n"],
];

/**
 * The text an analyze call names: its own, or the text of the tab's analysis `base` (from `held`,
 * generation to text) with the edit applied; `held` learns the answer's text.
 */
async function analyseNamed(shell, args, held) {
  const text =
    args.text ??
    (held.has(args.base)
      ? held.get(args.base).slice(0, args.edit.from) + args.edit.insert + held.get(args.base).slice(args.edit.to)
      : undefined);
  const a = await shell.backend.call("analyze", args);
  if (a) held.set(a.generation, text);
  return { a, text };
}

test(
  "real back end: colours follow a recorded editing session as a fresh analysis gives them",
  async ({ page, shell }) => {
    const answers = [];
    const held = new Map();
    shell.answer("analyze", async (args) => {
      const { a, text } = await analyseNamed(shell, args, held);
      answers.push({ text, plan: a.plan });
      return a;
    });
    const ta = page.locator(TA);
    await ta.focus();
    let text = DEMO_TEXT;
    for (const [at, del, ins] of SESSION) {
      const start = Math.min(at, text.length);
      const end = Math.min(start + del, text.length);
      await select(page, start, end);
      if (ins === "") await page.keyboard.press("Delete");
      else await page.keyboard.insertText(ins);
      text = text.slice(0, start) + ins + text.slice(end);
      await eventually(
        () => answers.length > 0 && answers[answers.length - 1].text === text,
        true,
        `analysis of ${JSON.stringify(text)}`,
      );
    }
    assert(answers.length >= SESSION.length, `${answers.length} analyses`);
    for (const [k, a] of answers.entries()) {
      const fresh = await shell.backend.call("analyze", {
        id: 900000 + k,
        path: "App.tsx",
        text: a.text,
        withDiagnostics: false,
      });
      await shell.backend.call("analyze_drop", { id: 900000 + k });
      assertEqual(a.plan, fresh.plan, `plan after edit ${k} of ${JSON.stringify(a.text)}`);
    }
    // The page draws the last plan: every line's pieces as the plan gives them.
    const last = answers[answers.length - 1].plan;
    const want = last.rows.flatMap((r) => r.spans.filter((s) => s.role !== "plain" && s.text !== ""));
    const drawn = () =>
      page.evaluate(() =>
        [...document.querySelectorAll(".ed-hl .ed-layer-inner span")]
          .filter((s) => s.className !== "r-plain")
          .map((s) => s.textContent),
      );
    await eventually(
      drawn,
      want.map((s) => s.text),
      "drawn colours",
    );
  },
  { shell: "real", timeoutMs: 60000 },
);

test(
  "real back end: a pause sends the edit since the analysed text, which analyses as the whole text does",
  async ({ page, shell }) => {
    const dir = mkdtempSync(path.join(os.tmpdir(), "vor-analysis-"));
    const file = path.join(dir, "edits.py");
    const start = 's = "é😀"\nimport os\n\ndef f(a):\n    return a\n';
    writeFileSync(file, start);
    const held = new Map();
    const answers = [];
    const lints = [];
    shell.answer("analyze", async (args) => {
      const { a, text } = await analyseNamed(shell, args, held);
      if (a) answers.push({ args, text, a });
      return a;
    });
    for (const cmd of ["ext_diagnostics", "style_diags"]) {
      shell.answer(cmd, async (args) => {
        const d = await shell.backend.call(cmd, args);
        lints.push({ cmd, text: args.text ?? held.get(args.generation), d });
        return d;
      });
    }
    // Past the size the text area pastes itself.
    const pasted = 't = "ü"\n' + "z = 1\n".repeat(11000) + "x = (\n";
    const paste = (t) =>
      page.evaluate(
        ([sel, t]) => {
          const data = new DataTransfer();
          data.setData("text/plain", t);
          document
            .querySelector(sel)
            .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
        },
        [TA, t],
      );
    try {
      shell.dialogAnswer(file);
      await page.keyboard.press("Control+o");
      await eventually(() => activeTabName(page), "edits.py", "opened");
      let text = start;
      const analysed = (what) =>
        eventually(
          () => answers.length > 0 && answers[answers.length - 1].text === text,
          true,
          `analysis after ${what}`,
        );
      // Each step edits after the multi-byte characters of the first line.
      const at = (needle) => text.indexOf(needle);
      let afterDrop = null;
      const steps = [
        [
          "typing",
          async () => {
            await select(page, at("(a)") + 2);
            await page.keyboard.type(", b");
            text = text.replace("(a)", "(a, b)");
          },
        ],
        [
          "a paste made through the model",
          async () => {
            const p = at("def");
            await select(page, p);
            await paste(pasted);
            text = text.slice(0, p) + pasted + text.slice(p);
          },
        ],
        [
          "undo",
          async () => {
            await page.keyboard.press("Control+z");
            await eventually(async () => (await docState(page)).text.includes(pasted), false, "the paste undone");
            text = (await docState(page)).text;
          },
        ],
        [
          "an emoji typed before the edit point",
          async () => {
            await select(page, at("os"));
            await page.keyboard.insertText("😀");
            text = text.replace("import os", "import 😀os");
          },
        ],
        [
          "a delete after it",
          async () => {
            await select(page, at("😀os"), at("😀os") + 2);
            await page.keyboard.press("Delete");
            text = text.replace("import 😀os", "import os");
          },
        ],
        [
          "a rejected edit (the back end dropped the text)",
          async () => {
            afterDrop = { answers: answers.length, calls: shell.callsOf("analyze").length };
            await shell.backend.call("analyze_drop", { id: answers[answers.length - 1].args.id });
            await select(page, text.length);
            await page.keyboard.type("y = (");
            text += "y = (";
          },
        ],
      ];
      for (const [what, step] of steps) {
        await step();
        await analysed(what);
      }
      assert(
        answers.some((x) => x.args.base !== undefined),
        "edits were sent in place of the text",
      );
      assert(shell.callsOf("analyze")[afterDrop.calls].args.base !== undefined, "an edit sent after the drop");
      assertEqual(answers[afterDrop.answers].args.base, undefined, "the whole text sent once the edit was rejected");
      for (const [k, { args, text: t, a }] of answers.entries()) {
        const { base: _b, edit: _e, length: _l, ...rest } = args;
        const fresh = await shell.backend.call("analyze", { ...rest, id: 900100 + k, text: t });
        await shell.backend.call("analyze_drop", { id: 900100 + k });
        assertEqual(
          [a.plan, a.diagnostics, a.limited],
          [fresh.plan, fresh.diagnostics, fresh.limited],
          `analysis ${k} of ${JSON.stringify(t)}`,
        );
      }
      await eventually(() => lints.some((l) => l.text === text), true, "lint marks of the last text");
      for (const l of lints.filter((l) => l.text !== undefined)) {
        assertEqual(
          l.d,
          await shell.backend.call(l.cmd, { path: file, text: l.text }),
          `${l.cmd} of ${JSON.stringify(l.text)}`,
        );
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real", timeoutMs: 60000 },
);

test(
  "real back end: a Python file shows its syntax mark, then its lint marks; fixing the error clears them",
  async ({ page, shell }) => {
    const dir = mkdtempSync(path.join(os.tmpdir(), "vor-analysis-"));
    const file = path.join(dir, "mod.py");
    const text = "import os\n\n\ndef f():\n    return 1\n";
    writeFileSync(file, text);
    try {
      shell.dialogAnswer(file);
      await page.keyboard.press("Control+o");
      await eventually(() => activeTabName(page), "mod.py", "opened");
      const gutterErrors = () => page.locator(".ed-ln-err").allTextContents();
      assertEqual(await gutterErrors(), [], "no marks on opening");
      const paren = text.indexOf("):");
      await select(page, paren, paren + 1);
      await page.keyboard.press("Delete");
      await shell.waitForCalls("analyze");
      await eventually(gutterErrors, ["4"], "the syntax mark");
      await shell.waitForCalls("ext_diagnostics");
      await eventually(gutterErrors, ["1", "4"], "the lint marks with the syntax error");
      await page.keyboard.type(")");
      await shell.waitForCalls("analyze", 2);
      await shell.waitForCalls("ext_diagnostics", 2);
      await eventually(gutterErrors, ["1"], "the syntax mark gone, the unused import still marked");
      await eventually(() => page.locator(".ed-diag .diag-err").allTextContents(), ["os"], "marked text");
      await eventually(async () => (await colours(page)).includes("r-kw:def"), true, "highlighted");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { shell: "real", timeoutMs: 30000 },
);

test(
  "analysis: a JavaScript text past 1 MiB gets the back end's syntax marks instead of the checker's",
  async ({ page, shell }) => {
    await page.clock.pauseAt(START);
    shell.dialogAnswer("/w/big.js");
    await page.keyboard.press("Control+o");
    await eventually(() => activeTabName(page), "big.js", "opened");
    const big = "let a = 1;\n".repeat(100000);
    await page.evaluate(
      ([sel, t]) => {
        const el = document.querySelector(sel);
        el.focus();
        el.dispatchEvent(
          new InputEvent("beforeinput", { bubbles: true, cancelable: true, inputType: "insertFromPaste" }),
        );
        el.value = t;
        el.setSelectionRange(0, 0);
        el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
      },
      [TA, big],
    );
    await page.clock.runFor(140);
    await shell.waitForCalls("analyze");
    const args = shell.callsOf("analyze")[0].args;
    assertEqual(
      [args.path, args.withDiagnostics, args.text.length, args.first, args.count > 0],
      ["/w/big.js", true, big.length, 0, true],
      "analyze",
    );
    await eventually(() => marks(page), ["let"], "the back end's marks");
    await page.clock.runFor(1000);
    assertEqual(shell.callsOf("ext_diagnostics").length, 0, "no ext_diagnostics for JavaScript");
  },
  {
    shell: "fake",
    clock: true,
    timeoutMs: 60000,
    setup: (shell) =>
      shell
        .answer("read_file", {
          path: "/w/big.js",
          text: "let a = 1;\n",
          language: "JavaScript",
          eol: "LF",
          encoding: "UTF-8",
          plan: planOf("let a = 1;\n"),
          limited: false,
        })
        .answer("analyze", (args) => ({
          plan: { total_lines: 100001, rows: [] },
          diagnostics: [mark(0, 0, 3, "syntax")],
          generation: 1,
          limited: false,
        }))
        .answer("style_diags", []),
  },
);
