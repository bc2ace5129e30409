// End-to-end test of the desktop program in its real window: WebKit's WebDriver drives the
// automation test build under Xvfb through the flows a user goes through, one step at a time,
// and a screenshot of every step lands in the artifacts folder.
//
//   node run.mjs <vorpane_desktop_automation> <artifacts folder>
//
// Each step is a row of `steps`: a name and what it does and checks. Exit status 0 when every
// step passed.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { Key, freshHome, programEnv, removeAll, sleep, startSession, startXvfb } from "./webdriver.mjs";

const [binary, artifacts] = process.argv.slice(2);
if (!binary || !artifacts) {
  console.error("usage: node run.mjs <vorpane_desktop_automation> <artifacts folder>");
  process.exit(2);
}

// ---- what the steps share ----------------------------------------------------------------

const editorValue = "return document.querySelector('textarea.editor')?.value ?? null;";
// Every toast shown since the step began, newest last: a toast may be replaced or cleared before a
// poll sees it (each clears 1.8 s after it is shown, and an earlier one's clearing removes a later one).
const toastText = "return (window.__toasts ?? []).join('\\n');";
const recordToasts = `
  window.__toasts = [];
  if (!window.__toastObserver && document.body) {
    const note = () => {
      const t = document.querySelector('.toast')?.textContent;
      if (t && window.__toasts[window.__toasts.length - 1] !== t) window.__toasts.push(t);
    };
    window.__toastObserver = new MutationObserver(note);
    window.__toastObserver.observe(document.body, { childList: true, subtree: true, characterData: true });
  }`;

/** Runs an entry of the menu bar: opens the menu `category`, clicks the entry `title`. */
async function runCommand(s, category, title) {
  await s.click(await s.findWithText(".menu-name", category));
  await s.click(await s.findWithText(".menu-item", title));
}

/** Waits for a toast that contains `text`. */
function toast(s, text) {
  return s.until(`a toast with "${text}"`, `const t = (() => { ${toastText} })(); return t.includes(arguments[0]) && t;`, 15000, text);
}

/** Waits until the editor holds exactly `text`. */
function editorHolds(s, text) {
  return s.until(`the editor to hold ${JSON.stringify(text)}`, `return (() => { ${editorValue} })() === arguments[0];`, 15000, text);
}

/** Waits for a native dialog; resolves to its title. */
async function dialogShown(s) {
  const end = Date.now() + 15000;
  for (;;) {
    const titles = await s.hook({ type: "dialogs" });
    if (titles.length) return titles[titles.length - 1];
    if (Date.now() > end) throw new Error("no dialog showed up");
    await sleep(100);
  }
}

// ---- the steps -------------------------------------------------------------------------------

// The folder the user opens: a Python file with CRLF line endings, a picture, and a sub-folder.
const original = 'import os\r\nimport sys\r\n\r\n\r\ndef greet(name):\r\n    return "hello " + name   \r\n';
// A 1×1 PNG: not UTF-8, and a NUL byte early.
const png = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);
function makeProject(home) {
  const dir = path.join(home, "project");
  mkdirSync(path.join(dir, "docs"), { recursive: true });
  writeFileSync(path.join(dir, "app.py"), original);
  writeFileSync(path.join(dir, "logo.png"), png);
  writeFileSync(path.join(dir, "docs", "notes.md"), "# Notes\n");
  return dir;
}

// A TypeScript file outside the project and an outside formatter for it that hangs until the
// test releases it: it says when it started, then waits for the release file.
const slowFormatter = {};
function makeSlowFormatter(home) {
  mkdirSync(path.join(home, "slow"), { recursive: true });
  writeFileSync(path.join(home, "slow", "slow.ts"), "let a=1;\n");
  const bin = path.join(home, "bin");
  mkdirSync(bin, { recursive: true });
  slowFormatter.started = path.join(home, "formatter-started");
  slowFormatter.release = path.join(home, "formatter-release");
  writeFileSync(
    path.join(bin, "prettier"),
    `#!/bin/sh\ncat >/dev/null\n: > '${slowFormatter.started}'\nwhile [ ! -e '${slowFormatter.release}' ]; do sleep 0.05; done\nprintf 'let a = 1;\\n'\n`,
    { mode: 0o755 },
  );
  return bin;
}

/** Waits until a file exists. */
async function waitForFile(file) {
  const end = Date.now() + 15000;
  while (!existsSync(file)) {
    if (Date.now() > end) throw new Error(`${file} did not appear`);
    await sleep(50);
  }
}

// After typing a line, Fix Lint Issues removes the unused import and the trailing blanks and puts
// two blank lines before the top-level call.
const typed = 'import os\nimport sys\n\n\ndef greet(name):\n    return "hello " + name   \nprint(greet(sys.argv[0]))   \n';
const fixed = 'import sys\n\n\ndef greet(name):\n    return "hello " + name\n\n\nprint(greet(sys.argv[0]))\n';

const steps = [
  {
    name: "window opens with the page",
    async run(s) {
      await s.until("the editor", "return !!document.querySelector('textarea.editor') && !!window.__VORPANE__;", 30000);
      const title = await s.title();
      const href = await s.exec("return location.href;");
      if (!href.startsWith("vorpane://localhost/")) throw new Error(`page at ${href}`);
      return `title "${title}"`;
    },
  },
  {
    name: "open a folder",
    async run(s, _shot, project) {
      await s.hook({ type: "respond", response: -3, path: project }); // the folder chooser's Open
      await runCommand(s, "File", "Open Folder…");
      const names = await s.until(
        "the folder's entries in the tree",
        "const n = [...document.querySelectorAll('.file-tree .tree-name')].map((e) => e.textContent); return n.length >= 3 && n;",
      );
      if (names.join(",") !== "docs,app.py,logo.png") throw new Error(`tree lists ${names}`);
      return `tree: ${names.join(", ")}`;
    },
  },
  {
    name: "open the CRLF Python file from the tree",
    async run(s) {
      await s.click(await s.findWithText(".file-tree .tree-row", "app.py"));
      await editorHolds(s, original.replace(/\r\n/g, "\n"));
      const chips = "return [...document.querySelectorAll('.tab.active .tab-name, .eol-chip, .lang-chip')].map((e) => e.textContent.trim());";
      const read = await s.until(
        "the tab and the chips to name app.py, CRLF and Python",
        `const c = (() => { ${chips} })(); return c.includes("app.py") && c.includes("CRLF") && c.some((t) => t.startsWith("Python")) && c;`,
      );
      return read.join(" · ");
    },
  },
  {
    name: "type a line",
    async run(s) {
      const editor = await s.find("textarea.editor");
      await s.click(editor);
      await s.press(Key.Control, Key.End);
      await s.type(editor, `print(greet(sys.argv[0]))   ${Key.Enter}`);
      await editorHolds(s, typed);
      await s.until("the tab to show unsaved changes", "return !!document.querySelector('.tab.active.dirty');");
    },
  },
  {
    name: "a syntax error is marked while typing, and cleared",
    async run(s) {
      const editor = await s.find("textarea.editor");
      const marked = "return [...document.querySelectorAll('.ed-ln-err')].map((e) => e.textContent.trim());";
      await s.type(editor, "x = (");
      const lines = await s.until("a mark on line 8", `const m = (() => { ${marked} })(); return m.includes("8") && m;`);
      for (let i = 0; i < 5; i++) await s.press(Key.Backspace);
      await editorHolds(s, typed);
      await s.until("the mark on line 8 to go", `return !(() => { ${marked} })().includes("8");`);
      return `marked lines ${lines.join(", ")}`;
    },
  },
  {
    name: "Fix Lint Issues",
    async run(s) {
      await runCommand(s, "Format", "Fix Lint Issues");
      const t = await toast(s, "Fixed");
      await editorHolds(s, fixed);
      return t;
    },
  },
  {
    name: "Format Document",
    async run(s) {
      await runCommand(s, "Format", "Format Document");
      // Without an outside Python formatter on the search path the built-in tidy has nothing
      // left to do; with one, the text may change, but stays clean.
      const t = await s.until("a format toast", `const t = (() => { ${toastText} })(); return /Formatted with|Already formatted/.test(t) && t;`);
      const text = await s.exec(editorValue);
      if (/[ \t]\n/.test(text) || !text.endsWith("\n") || text.endsWith("\n\n")) throw new Error(`not tidy: ${JSON.stringify(text)}`);
      return t;
    },
  },
  {
    name: "save, and the bytes on disk",
    async run(s, _shot, project) {
      const text = await s.exec(editorValue);
      await s.press(Key.Control, "s");
      await s.until("the tab to be saved", "return !document.querySelector('.tab.active.dirty');");
      const disk = readFileSync(path.join(project, "app.py"));
      const want = Buffer.from(text.replace(/\n/g, "\r\n"));
      if (!disk.equals(want)) throw new Error(`on disk: ${JSON.stringify(disk.toString())}, expected ${JSON.stringify(want.toString())}`);
      return `${disk.length} bytes, CRLF`;
    },
  },
  {
    name: "a PNG opened from the tree, typed in and saved keeps its bytes",
    async run(s, _shot, project) {
      const file = path.join(project, "logo.png");
      await s.click(await s.findWithText(".file-tree .tree-row", "logo.png"));
      await s.until("the picture's tab", "return document.querySelector('.tab.active .tab-name')?.textContent === 'logo.png';");
      await s.click(await s.find("textarea.editor"));
      for (const k of "abc") await s.press(k);
      await toast(s, "Binary — read-only: logo.png cannot be changed");
      await s.press(Key.Control, "s");
      await toast(s, "Not saved — logo.png is a binary file");
      const disk = readFileSync(file);
      if (!disk.equals(png)) throw new Error(`the picture on disk changed: ${disk.length} bytes, was ${png.length}`);
      const mark = await s.exec("return document.querySelector('.tab.active .tab-read-only')?.textContent ?? null;");
      const status = await s.exec("return document.querySelector('.statusbar')?.textContent ?? '';");
      if (mark !== "Binary — read-only" || !status.includes("Binary — read-only"))
        throw new Error(`the tab reads ${JSON.stringify(mark)}, the status bar ${JSON.stringify(status)}`);
      if (await s.exec("return !!document.querySelector('.tab.active.dirty');")) throw new Error("the picture's tab is marked modified");
      return `${disk.length} bytes unchanged; the tab reads "${mark}"`;
    },
  },
  {
    name: "opening and closing a long file gives its memory back",
    async run(s, _shot, project) {
      // A long text travels to the page as a string argument of its own; each one handed over
      // must be let go, or every opening keeps copies of the file for good.
      const file = path.join(path.dirname(project), "long.txt");
      const line = "value = compute(1, 'text') + other  # note\n";
      const text = line.repeat(Math.ceil((16 << 20) / line.length));
      writeFileSync(file, text);
      const round = async () => {
        await s.hook({ type: "respond", response: -3, path: file });
        await runCommand(s, "File", "Open File…");
        await s.until(
          "long.txt open",
          `return document.querySelector('.tab.active .tab-name')?.textContent === 'long.txt' &&
             document.querySelector('textarea.editor').editorDocument.state().text.length === arguments[0];`,
          30000,
          text.length,
        );
        await s.press(Key.Control, "w");
        await s.until("long.txt's tab closed", "return ![...document.querySelectorAll('.tab .tab-name')].some((e) => e.textContent === 'long.txt');");
      };
      await round();
      const rss = () => s.hook({ type: "rss" });
      const base = await rss();
      for (let i = 0; i < 5; i++) await round();
      // Five more openings of 16 MB: kept copies would add 80 MB and more.
      const end = Date.now() + 30000;
      for (let now = await rss(); now > base + 32; now = await rss()) {
        if (Date.now() > end) throw new Error(`the program grew from ${base.toFixed(0)} MB to ${now.toFixed(0)} MB`);
        await sleep(200);
      }
      return `the program at ${(await rss()).toFixed(0)} MB (${base.toFixed(0)} MB after the first opening)`;
    },
  },
  {
    name: "back to the Python file from the tree",
    async run(s) {
      await s.click(await s.findWithText(".file-tree .tree-row", "app.py"));
      await s.until("app.py's tab", "return document.querySelector('.tab.active .tab-name')?.textContent === 'app.py';");
      await s.click(await s.find("textarea.editor"));
    },
  },
  {
    name: "convert a selection to Base64 in the Convert panel",
    async run(s) {
      const before = await s.exec(editorValue);
      const editor = await s.find("textarea.editor");
      await s.press(Key.Control, Key.End);
      await s.type(editor, "hello, world");
      await s.press(Key.Shift, Key.Home);
      await s.until("the line to be selected", "const t = document.querySelector('textarea.editor'); return t.selectionEnd - t.selectionStart === 12;");
      await runCommand(s, "Convert", "Convert…");
      const scope = await s.until("the panel on the selection", "return document.querySelector('.convert-panel .convert-scope')?.textContent;");
      const combo = await s.find(".convert-panel input[placeholder='Encode / Decode']");
      await s.click(combo);
      await s.type(combo, `Base64 En${Key.Enter}`);
      await s.until("the Base64 result", "return document.querySelector('.convert-panel .convert-preview')?.textContent === 'aGVsbG8sIHdvcmxk';");
      await s.click(await s.findWithText(".convert-panel button", "Replace"));
      await editorHolds(s, `${before}aGVsbG8sIHdvcmxk`);
      const t = await toast(s, "Replaced");
      await s.click(await s.find(".convert-panel .panel-close"));
      return `${scope}; ${t}`;
    },
  },
  {
    name: "ask the assistant, and stop it",
    async run(s, _shot, _project, model) {
      await runCommand(s, "Assist", "AI Assist Settings…");
      const field = async (label) => {
        const el = await s.exec(
          "return [...document.querySelectorAll('.assist-settings .field-row')].find((r) => r.querySelector('span')?.textContent === arguments[0])?.querySelector('input') ?? null;",
          label,
        );
        if (!el) throw new Error(`no field ${label}`);
        return Object.values(el)[0];
      };
      for (const [label, value] of [["Base URL", model.url], ["Model", "loopback-model"], ["API key", model.key]]) {
        const el = await field(label);
        await s.clear(el);
        await s.type(el, value);
      }
      await s.click(await s.findWithText(".assist-settings button", "Save"));
      await s.until("the settings panel to close", "return !document.querySelector('.assist-settings');");
      if ((await s.exec("return JSON.stringify(localStorage);")).includes(model.key)) throw new Error("the key reached local storage");
      // Explain the first line.
      await s.click(await s.find("textarea.editor"));
      await s.press(Key.Control, Key.Home);
      await s.press(Key.Shift, Key.End);
      await runCommand(s, "Assist", "Explain Selection");
      const body = "return document.querySelector('.explain-popover .explain-body')?.textContent ?? '';";
      await s.until("the answer to stream", `return (() => { ${body} })().includes('third');`);
      await s.click(await s.find(".explain-popover button[title='Stop streaming']"));
      await s.until("the answer to stop", "return !document.querySelector(\".explain-popover button[title='Stop streaming']\");");
      const atStop = await s.exec(body);
      for (const end = Date.now() + 15000; !model.left(); await sleep(100))
        if (Date.now() > end) throw new Error("the server kept streaming: the request was not stopped");
      // The request is gone: whatever it sent before has reached the page by the next script.
      if ((await s.exec(body)) !== atStop) throw new Error("the answer went on after Stop");
      const auth = model.authorization();
      if (auth !== `Bearer ${model.key}`) throw new Error(`the server got authorization ${JSON.stringify(auth)}`);
      await s.press(Key.Escape);
      await s.until("the popover to close", "return !document.querySelector('.explain-popover');");
      return `${atStop.length} characters streamed before Stop`;
    },
  },
  {
    name: "a click below or right of the text gives the editor the caret",
    async run(s) {
      await s.click(await s.find(".tab-new"));
      const editor = await s.find("textarea.editor");
      await s.type(editor, `first line${Key.Enter}second`);
      await editorHolds(s, "first line\nsecond");
      const box = await s.exec("const r = document.querySelector('.ed-main').getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };");
      const caret = "const t = document.querySelector('textarea.editor'); return document.activeElement === t && t.editorDocument.state().start;";
      const notes = [];
      for (const [where, x, y, at, key, after] of [
        ["below the last line", box.x + 20, box.y + box.h - 30, 17, "!", "first line\nsecond!"],
        ["right of the first line", box.x + box.w - 30, box.y + 18, 10, "?", "first line?\nsecond!"],
      ]) {
        await s.click(await s.find(".statusbar")); // the focus leaves the editor
        await s.until("the editor to lose the focus", "return document.activeElement !== document.querySelector('textarea.editor');");
        await s.clickAt(x, y);
        await s.until(`the focus and the caret at ${at} after a click ${where}`, `return (() => { ${caret} })() === arguments[0];`, 15000, at);
        await s.press(key);
        await editorHolds(s, after);
        notes.push(`${where}: caret ${at}`);
      }
      return notes.join("; ");
    },
  },
  {
    name: "Escape closes a menu, the Convert panel, the settings dialogs and the selection bubble",
    async run(s) {
      const gone = (css) => s.until(`${css} to close on Escape`, "return !document.querySelector(arguments[0]);", 15000, css);
      const shown = (css) => s.until(`${css} to open`, "return !!document.querySelector(arguments[0]);", 15000, css);
      await s.click(await s.findWithText(".menu-name", "Edit"));
      await shown(".menu-list");
      await s.press(Key.Escape);
      await gone(".menu-list");
      for (const [category, title, css] of [
        ["Convert", "Convert…", ".convert-panel"],
        ["View", "Language Packages…", ".modal.langpacks"],
        ["Format", "Lint Settings…", ".modal.lint-settings"],
      ]) {
        await runCommand(s, category, title);
        await shown(css);
        await s.press(Key.Escape);
        await gone(css);
      }
      // A settings dialog closes as Cancel: what was typed is not kept.
      const model = "return [...document.querySelectorAll('.assist-settings .field-row')].find((r) => r.querySelector('span')?.textContent === 'Model')?.querySelector('input') ?? null;";
      await runCommand(s, "Assist", "AI Assist Settings…");
      const field = Object.values(await s.until("the Model field", model))[0];
      const saved = await s.exec(`return (() => { ${model} })().value;`);
      await s.clear(field);
      await s.type(field, "typed-then-escaped");
      await s.press(Key.Escape);
      await gone(".assist-settings");
      await runCommand(s, "Assist", "AI Assist Settings…");
      const again = await s.until("the Model field again", `return (() => { ${model} })()?.value;`);
      if (again !== saved) throw new Error(`the dialog kept ${JSON.stringify(again)} after Escape (saved: ${JSON.stringify(saved)})`);
      await s.press(Key.Escape);
      await gone(".assist-settings");
      // The selection bubble goes; the selection stays.
      await s.click(await s.find("textarea.editor"));
      await s.press(Key.Control, Key.Home);
      await s.press(Key.Shift, Key.End);
      await shown(".sel-bubble");
      await s.press(Key.Escape);
      await gone(".sel-bubble");
      const sel = "const t = document.querySelector('textarea.editor').editorDocument.state(); return [t.start, t.end].join(',');";
      const kept = await s.exec(sel);
      if (kept !== "0,11") throw new Error(`the selection is ${kept} after Escape, expected 0,11`);
      return `Model stays ${JSON.stringify(saved)}`;
    },
  },
  {
    name: "Format Document with a formatter that hangs: the window keeps working",
    async run(s, _shot, project) {
      const file = path.join(project, "..", "slow", "slow.ts");
      await s.hook({ type: "respond", response: -3, path: file }); // the file chooser's Open
      await runCommand(s, "File", "Open File…");
      await editorHolds(s, "let a=1;\n");
      await runCommand(s, "Format", "Format Document");
      await waitForFile(slowFormatter.started);
      // While the formatter hangs, keys still reach the editor; its late result is then dropped.
      const editor = await s.find("textarea.editor");
      await s.click(editor);
      await s.press(Key.Control, Key.End);
      await s.type(editor, "a;");
      await editorHolds(s, "let a=1;\na;");
      writeFileSync(slowFormatter.release, "");
      await toast(s, "Formatting not applied — slow.ts changed meanwhile");
      await editorHolds(s, "let a=1;\na;");
      return "typed while the formatter ran; its late result was dropped";
    },
  },
  {
    name: "close with unsaved changes, answer Cancel",
    screen: true, // the question is a native dialog: the whole screen is captured
    async run(s, shot) {
      const text = await s.exec(editorValue);
      // Every answered dialog so far (the folder and file choosers too) is in the list.
      const answered = await s.exec("return window.__vorpaneAutomation.dialogs.length;");
      await s.hook({ type: "close" });
      const title = await dialogShown(s);
      await shot();
      await s.hook({ type: "respond", response: 1 }); // "Cancel"
      await s.until("the dialog to go", "return window.__vorpaneAutomation.dialogs.length === arguments[0] + 1;", 15000, answered);
      // The window stayed: a second request asks again (a closed window would not).
      await s.hook({ type: "respond", response: 1 });
      await s.hook({ type: "close" });
      await s.until("the second question to be answered", "return window.__vorpaneAutomation.dialogs.length === arguments[0] + 2;", 15000, answered);
      if (!(await s.alive())) throw new Error("the window closed although the question was cancelled");
      await editorHolds(s, text);
      return `dialog "${title}"`;
    },
  },
  {
    name: "close with unsaved changes, answer Discard Changes",
    screen: true,
    async run(s, shot, project) {
      await s.hook({ type: "close" });
      await dialogShown(s);
      await shot();
      await s.hook({ type: "respond", response: 0 }); // "Discard Changes"
      const end = Date.now() + 15000;
      while (await s.alive()) {
        if (Date.now() > end) throw new Error("the window stayed after Discard Changes");
        await sleep(100);
      }
      if (readFileSync(path.join(project, "app.py")).toString().includes("hello, world")) throw new Error("the discarded change reached the disk");
    },
  },
];

// A chat-completions server on the loopback: an answer streams a piece every 100 ms until the
// client leaves.
function startModelServer() {
  const key = "sk-e2e-loopback-key";
  let left = false;
  let authorization = null;
  const piece = (text) => `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`;
  const server = http.createServer((req, res) => {
    authorization = req.headers.authorization ?? null;
    req.resume();
    res.writeHead(200, { "content-type": "text/event-stream" });
    for (const p of ["It **adds** ", "two numbers: first, ", "second, third"]) res.write(piece(p));
    const timer = setInterval(() => res.write(piece(" more")), 100);
    res.on("close", () => {
      clearInterval(timer);
      left = true;
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/v1`,
        key,
        left: () => left,
        authorization: () => authorization,
        stop: () => server.close(),
      }),
    ),
  );
}

// ---- the run -------------------------------------------------------------------------------

async function main() {
  rmSync(artifacts, { recursive: true, force: true });
  mkdirSync(artifacts, { recursive: true });
  const home = freshHome();
  const project = makeProject(home);
  const model = await startModelServer();
  const xvfb = await startXvfb();
  const env = programEnv(xvfb.display, home);
  env.PATH = `${makeSlowFormatter(home)}:${env.PATH}`;
  let failed = 0;
  let driver;
  try {
    driver = await startSession(binary, env);
    const s = driver.session;
    for (const [i, step] of steps.entries()) {
      const file = path.join(artifacts, `${String(i + 1).padStart(2, "0")}-${step.name.replace(/[^A-Za-z0-9]+/g, "-").toLowerCase()}.png`);
      const shot = async () => {
        if (step.screen) {
          if (!(await s.hook({ type: "screen", path: file }))) throw new Error(`screen capture to ${file} failed`);
        } else {
          await s.screenshot(file);
        }
      };
      const t0 = Date.now();
      try {
        await s.exec(recordToasts).catch(() => {}); // no page yet before the first step
        const note = await step.run(s, shot, project, model);
        if (!step.screen) await shot();
        console.log(`ok   ${step.name} (${Date.now() - t0} ms)${note ? ` — ${note}` : ""}`);
      } catch (e) {
        failed += 1;
        console.log(`FAIL ${step.name}: ${e.message}`);
        await shot().catch(() => {});
        break; // later steps build on this one
      }
    }
    if (failed) console.log(`driver log (end):\n${driver.driverLog()}`);
  } catch (e) {
    failed += 1;
    console.log(`FAIL start: ${e.message}`);
  } finally {
    await driver?.stop();
    xvfb.stop();
    model.stop();
    removeAll(home);
  }
  console.log(`end to end: ${steps.length} steps, ${failed ? "failed" : "all passed"}; screenshots in ${artifacts}`);
  process.exit(failed ? 1 : 0);
}

main();
