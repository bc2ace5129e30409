// Keystroke-to-next-frame latency in the real WebKitGTK window (a benchmark, not a test).
// WebKit's WebDriver drives the desktop program's automation test build under Xvfb; keys go
// through WebKit's own input path. For 1,000, 10,000 and 100,000 lines it times typing into the
// editor (plain, soft-wrapped, and with 100 cursors) and, in the same window and run, into a bare
// text area holding the same text (plain and soft-wrapped). Prints a table (median and max over
// KEYS keys, and the time until the text area really held the text).
//
//   cmake --preset release && cmake --build --preset release --target vorpane_desktop_automation
//   node bench/window_latency.mjs build/bin/vorpane_desktop_automation
//
// SIZES=100,1000 chooses the sizes (100,1000,10000,100000), KEYS the number of keys per view (30;
// 10 in a bare text area of 100,000 lines, which takes seconds a key), VIEWS=editor,editor-100 the
// views. The same views are then timed in headless Chromium (web/scripts/bench-editor.mjs, whose
// table follows), unless CHROMIUM=0.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Key, freshHome, programEnv, removeAll, sleep, startSession, startXvfb } from "../desktop/tests/e2e/webdriver.mjs";

const binary = process.argv[2];
if (!binary) {
  console.error("usage: node bench/window_latency.mjs <vorpane_desktop_automation>");
  process.exit(2);
}
const SIZES = (process.env.SIZES ?? "100,1000,10000,100000").split(",").map(Number);
const ALL_VIEWS = ["bare", "editor", "bare-wrap", "editor-wrap", "editor-100"];
const VIEWS = process.env.VIEWS ? process.env.VIEWS.split(",") : ALL_VIEWS;
/** Keys a view: a bare text area of 100,000 lines takes seconds a key, so it gets fewer. */
const keysFor = (lines, bare = false) => Number(process.env.KEYS || (bare && lines >= 100000 ? 10 : 30));
const CURSORS = 100;

/** Lines like real code; the first CURSORS lines hold the token "qz" (for the cursors). */
function documentOf(lines) {
  const out = [];
  for (let i = 0; i < lines; i++) {
    const indent = "  ".repeat(i % 4);
    const tail = i < CURSORS ? " qz" : "";
    out.push(`${indent}const value_${i} = compute(${i}, "text ${i}") + other_${i % 97}; // note${tail}`);
  }
  return out.join("\n");
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const fmt = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-");

// In the page: the latency recorder (from keydown, in the capture phase, to the first task after
// the next animation frame), the bare text area, and putting a text into a text area the way a
// paste does (value, then an input event).
const pageSetup = `
  if (!window.__bench) {
    window.__bench = { lat: [] };
    window.addEventListener("keydown", () => {
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__bench.lat.push(performance.now() - t0), 0));
    }, true);
  }
`;

async function putText(s, selector, text) {
  const t0 = Date.now();
  await s.exec(
    `const ta = document.querySelector(arguments[0]);
     ta.focus();
     ta.value = arguments[1];
     ta.setSelectionRange(0, 0);
     ta.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));`,
    selector,
    text,
  );
  // WebKitGTK may paint the next frame long before the text area holds a large text: wait for
  // the text itself (the editor's document: its text area holds only the lines around the view),
  // then for the page to be idle for a few frames.
  await s.until(
    "the text to reach the text area",
    `const ta = document.querySelector(arguments[0]);
     return ta && (ta.editorDocument ? ta.editorDocument.state().text : ta.value).length === arguments[1];`,
    300000,
    selector,
    text.length,
  );
  await s.settle();
  return Date.now() - t0;
}

/** Types `keys` keys (every tenth a Backspace) and returns their latencies. */
async function typing(s, selector, keys) {
  await s.exec(
    `const ta = document.querySelector(arguments[0]);
     ta.focus();
     if (!ta.classList.contains("multi")) {
       const p = ta.value.indexOf("\\n", 200);
       ta.setSelectionRange(p, p);
     }
     window.__bench.lat = [];`,
    selector,
  );
  for (let i = 0; i < keys; i++) {
    await s.press(i % 10 === 9 ? Key.Backspace : "x");
    await s.until("the key's frame", "return window.__bench.lat.length >= arguments[0];", 120000, i + 1);
  }
  return s.exec("return window.__bench.lat.slice();");
}

async function runCommand(s, category, title) {
  await s.click(await s.findWithText(".menu-name", category));
  await s.click(await s.findWithText(".menu-item", title));
}

async function setEditorWrap(s, on) {
  const now = await s.exec("return document.querySelector('.ed-main')?.classList.contains('wrap') ?? false;");
  if (now !== on) await runCommand(s, "View", "Toggle Word Wrap");
  await s.until("word wrap " + on, "return document.querySelector('.ed-main').classList.contains('wrap') === arguments[0];", 15000, on);
}

/** A bare text area over the editor's place, with the editor's font. */
async function addBare(s, wrap) {
  await s.exec(
    `document.getElementById("bench-bare")?.remove();
     const ed = document.querySelector("textarea.editor");
     const r = ed.getBoundingClientRect();
     const cs = getComputedStyle(ed);
     const ta = document.createElement("textarea");
     ta.id = "bench-bare";
     ta.spellcheck = false;
     ta.wrap = arguments[0] ? "soft" : "off";
     Object.assign(ta.style, {
       position: "fixed", left: r.left + "px", top: r.top + "px", width: r.width + "px", height: r.height + "px",
       zIndex: 1000, font: cs.font, padding: cs.padding, border: "0", margin: "0", resize: "none",
       background: "#101522", color: "#d6deee", tabSize: cs.tabSize,
     });
     document.body.appendChild(ta);`,
    wrap,
  );
}

async function main() {
  const home = freshHome();
  const xvfb = await startXvfb();
  const env = programEnv(xvfb.display, home);
  const rows = [];
  let driver;
  try {
    driver = await startSession(binary, env);
    const s = driver.session;
    await s.until("the editor", "return !!document.querySelector('textarea.editor');", 30000);
    await s.exec(pageSetup);
    for (const n of SIZES) {
      const text = documentOf(n);
      const row = { n };
      // A fresh tab for every size; the editor holds nothing while the bare area is timed.
      await s.click(await s.find(".tab-new"));
      await s.until("an empty tab", "return document.querySelector('textarea.editor').value === '';");
      await setEditorWrap(s, false);
      for (const wrap of [false, true]) {
        if (!VIEWS.includes(wrap ? "bare-wrap" : "bare")) continue;
        await addBare(s, wrap);
        const load = await putText(s, "#bench-bare", text);
        const lat = await typing(s, "#bench-bare", keysFor(n, true));
        row[wrap ? "bare-wrap" : "bare"] = { load, lat };
        console.error(`  ${n} ${wrap ? "bare-wrap" : "bare"}: median ${fmt(median(lat))} ms`);
      }
      await s.exec('document.getElementById("bench-bare")?.remove();');
      const load = await putText(s, "textarea.editor", text);
      if (VIEWS.includes("editor")) {
        row.editor = { load, lat: await typing(s, "textarea.editor", keysFor(n)) };
        console.error(`  ${n} editor: median ${fmt(median(row.editor.lat))} ms`);
      }
      if (VIEWS.includes("editor-wrap")) {
        await setEditorWrap(s, true);
        await s.settle();
        row["editor-wrap"] = { load: VIEWS.includes("editor") ? NaN : load, lat: await typing(s, "textarea.editor", keysFor(n)) };
        console.error(`  ${n} editor-wrap: median ${fmt(median(row["editor-wrap"].lat))} ms`);
        await setEditorWrap(s, false);
      }
      // 100 cursors: the token of the first 100 lines selected, then every occurrence of it.
      if (VIEWS.includes("editor-100")) await hundredCursors(s, row, n);
      rows.push(row);
      // Close the tab without saving (its changes are dropped by answering the question).
      await s.hook({ type: "respond", response: 0 });
      await s.press(Key.Control, "w");
      await sleep(1500);
    }
  } finally {
    await driver?.stop();
    xvfb.stop();
    removeAll(home);
  }
  printTable(rows);
  if (process.env.CHROMIUM !== "0") chromiumRun();
}

async function hundredCursors(s, row, n) {
  await s.exec(
    `const ta = document.querySelector("textarea.editor");
     ta.focus();
     const p = ta.value.indexOf(" qz") + 1;
     ta.setSelectionRange(p, p + 2);
     ta.dispatchEvent(new Event("select"));`,
  );
  await s.press(Key.Control, Key.Shift, "L");
  await s.until("the cursors", "return document.querySelector('textarea.editor').classList.contains('multi');");
  await s.settle();
  row["editor-100"] = { load: NaN, lat: await typing(s, "textarea.editor", keysFor(n)) };
  console.error(`  ${n} editor-100: median ${fmt(median(row["editor-100"].lat))} ms`);
  await s.press(Key.Escape);
}

function printTable(rows) {
  console.log(`Keystroke to next frame in the WebKitGTK window (ms; ${keysFor(1000)} keys a view, ${keysFor(100000, true)} in a bare text area of 100,000 lines)`);
  console.log("| lines | view | text in the text area after (ms) | key median | key max |");
  console.log("|---|---|---|---|---|");
  for (const r of rows)
    for (const v of ALL_VIEWS) {
      const e = r[v];
      if (!e) continue;
      console.log(`| ${r.n} | ${v} | ${Number.isFinite(e.load) ? e.load : ""} | ${fmt(median(e.lat))} | ${fmt(Math.max(...e.lat))} |`);
    }
}

/** The same sizes and views in headless Chromium, by the page benchmark (its table is printed as it ends). */
function chromiumRun() {
  console.log("");
  console.log("Keystroke to next frame in headless Chromium (web/scripts/bench-editor.mjs):");
  const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../web");
  const r = spawnSync(process.execPath, ["scripts/bench-editor.mjs"], {
    cwd: web,
    stdio: ["ignore", "inherit", "inherit"],
    env: { ...process.env, SIZES: SIZES.join(","), VARIANTS: VIEWS.join(",") },
  });
  if (r.status !== 0) console.log(`(the Chromium run failed: ${r.status ?? r.signal})`);
}

main().catch((e) => {
  console.error(e?.stack ?? String(e));
  process.exit(1);
});
