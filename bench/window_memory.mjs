// Memory and whole-text operations on large files in the real WebKitGTK window (a benchmark, not
// a test). WebKit's WebDriver drives the desktop program's automation test build under Xvfb; files
// are opened from the file tree and keys go through WebKit's own input path. Prints:
//   - resident memory (RSS) of the program and of WebKit's web process: on the empty page; with a
//     100,000-line plain text file open (its increase over the empty page); with a 100,000-line
//     JavaScript file after opening, after 60 keys, after 180 keys, and after three rounds of
//     closing and opening it again; after the last tab of it is closed;
//   - the keystroke-to-next-frame latency of those keys (median and max);
//   - paste of 100,000 lines into an empty tab, Select All then a key over them, and Format
//     Document of a 100,000-line JSON file (median and slowest of five): from the key or click
//     to the painted result;
//   - open-to-painted time of JavaScript files of 1, 10 and 48 MB (from the click in the tree).
//
//   cmake --preset release && cmake --build --preset release --target vorpane_desktop_automation
//   node bench/window_memory.mjs build/bin/vorpane_desktop_automation
//
// PARTS=memory,edits,open chooses the parts; OPEN_MB=1,10,48 the sizes opened; TYPED=plain.txt types
// into the plain text file instead of the JavaScript one; STYLE=off switches style warnings off first.
import { readFileSync, writeFileSync, mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { Key, freshHome, programEnv, removeAll, sleep, startSession, startXvfb } from "../desktop/tests/e2e/webdriver.mjs";

const binary = process.argv[2];
if (!binary) {
  console.error("usage: node bench/window_memory.mjs <vorpane_desktop_automation>");
  process.exit(2);
}
const PARTS = (process.env.PARTS ?? "memory,edits,open").split(",");
const OPEN_MB = (process.env.OPEN_MB ?? "1,10,48").split(",").map(Number);
const LINES = 100000;
const TYPED = process.env.TYPED ?? "big.js";

/** Lines like real code (about 75 bytes each). */
function codeLines(from, count) {
  const out = [];
  for (let i = from; i < from + count; i++) {
    const indent = "  ".repeat(i % 4);
    out.push(`${indent}const value_${i} = compute(${i}, "text ${i}") + other_${i % 97}; // note`);
  }
  return out;
}

/** A JavaScript text of about `mb` MB. */
function codeOfSize(mb) {
  const target = mb * 1024 * 1024;
  const out = [];
  let size = 0;
  for (let i = 0; size < target; i += 1000) {
    const chunk = codeLines(i, 1000).join("\n") + "\n";
    out.push(chunk);
    size += chunk.length;
  }
  return out.join("");
}

/** A JSON array of objects, 100,000 lines indented by four spaces (the formatter uses two). */
function jsonText(lines) {
  const items = [];
  for (let i = 0; items.length * 5 + 2 < lines; i++) items.push(`    {\n        "id": ${i},\n        "name": "item ${i}",\n        "tags": "a b c"\n    }`);
  return `[\n${items.join(",\n")}\n]\n`;
}

function makeProject(home) {
  const dir = path.join(home, "project");
  mkdirSync(dir, { recursive: true });
  const files = {
    "big.js": codeLines(0, LINES).join("\n") + "\n",
    "plain.txt": codeLines(0, LINES).join("\n") + "\n",
    "data.json": jsonText(LINES),
  };
  for (const mb of OPEN_MB) files[`open-${mb}mb.js`] = codeOfSize(mb);
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(dir, name), text);
  return { dir, files };
}

// ---- processes and their memory ---------------------------------------------------------------

function procStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = stat.lastIndexOf(")");
    const comm = stat.slice(stat.indexOf("(") + 1, close);
    const ppid = Number(stat.slice(close + 2).split(" ")[1]);
    return { pid, comm, ppid };
  } catch {
    return null;
  }
}

/** The program and its web process, found among the driver's descendants. */
function findProcesses(driverPid) {
  const all = readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map((d) => procStat(Number(d))).filter(Boolean);
  const below = new Set([driverPid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) if (!below.has(p.pid) && below.has(p.ppid)) below.add(p.pid), (grew = true);
  }
  const mine = all.filter((p) => below.has(p.pid));
  // The program is the driver's child; WebKit's helpers are the program's.
  const program = mine.find((p) => p.ppid === driverPid && !p.comm.startsWith("WebKit"));
  const web = mine.find((p) => p.comm.startsWith("WebKitWebProces"));
  if (!program || !web) throw new Error(`program or web process not found: ${mine.map((p) => p.comm).join(", ")}`);
  return { program: program.pid, web: web.pid };
}

function rssMb(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
  return m ? Number(m[1]) / 1024 : NaN;
}

/**
 * RSS of both processes once the page is idle and the figures stopped moving for longer than the
 * web engine's memory check takes to come round (5 s): at most 45 s.
 */
async function memory(s, procs) {
  await s.settle();
  const seen = [];
  const end = Date.now() + 45000;
  for (;;) {
    await sleep(1000);
    seen.push({ program: rssMb(procs.program), web: rssMb(procs.web) });
    const last = seen.slice(-7);
    const still = (k) => Math.max(...last.map((m) => m[k])) - Math.min(...last.map((m) => m[k])) < 3;
    if ((last.length === 7 && still("program") && still("web")) || Date.now() > end) return seen[seen.length - 1];
  }
}

// ---- the page -----------------------------------------------------------------------------

// The time of the last key and click, and the keystroke-to-next-frame recorder.
const pageSetup = `
  if (!window.__bench) {
    window.__bench = { lat: [], keyT: 0, clickT: 0 };
    window.addEventListener("keydown", () => {
      const t0 = performance.now();
      window.__bench.keyT = t0;
      requestAnimationFrame(() => setTimeout(() => window.__bench.lat.push(performance.now() - t0), 0));
    }, true);
    window.addEventListener("click", () => { window.__bench.clickT = performance.now(); }, true);
    window.addEventListener("paste", () => { window.__bench.pasteT = performance.now(); }, true);
  }
`;

const docState = "document.querySelector('textarea.editor').editorDocument.state()";

/**
 * Waits in the page until `cond` (an expression) holds, then for the next painted frame; answers
 * the milliseconds from the last key ("key") or click ("click") to that frame.
 */
function paintedAfter(s, since, cond) {
  return s.execAsync(
    `const done = arguments[0];
     const check = () => {
       let ok = false;
       try { ok = ${cond}; } catch {}
       if (ok) requestAnimationFrame(() => setTimeout(() => done(performance.now() - window.__bench.${since}T), 0));
       else requestAnimationFrame(check);
     };
     check();`,
  );
}

async function runCommand(s, category, title) {
  await s.click(await s.findWithText(".menu-name", category));
  await s.click(await s.findWithText(".menu-item", title));
}

const tabCount = (s) => s.exec("return document.querySelectorAll('.tabstrip .tab').length;");

/** Opens a file from the tree; answers the time from the click to its first screen painted. */
async function openFromTree(s, name, length) {
  await s.click(await s.findWithText(".file-tree .tree-row", name));
  const ms = await paintedAfter(
    s,
    "click",
    `${docState}.text.length === ${length} && document.querySelector('.tab.active .tab-name')?.textContent === ${JSON.stringify(name)}`,
  );
  await s.settle();
  return ms;
}

/** Closes the active tab, discarding its changes when asked. */
async function closeTab(s) {
  const n = await tabCount(s);
  const dirty = await s.exec("return !!document.querySelector('.tab.active.dirty');");
  if (dirty) await s.hook({ type: "respond", response: 0 });
  await s.press(Key.Control, "w");
  await s.until("the tab to close", "return document.querySelectorAll('.tabstrip .tab').length === arguments[0] || arguments[0] === 0;", 60000, n - 1);
  await s.settle();
}

/** Types `keys` keys near the top (every tenth a Backspace); returns their latencies. */
async function typing(s, keys) {
  await s.exec(
    `const ta = document.querySelector("textarea.editor");
     ta.focus();
     window.__bench.lat = [];`,
  );
  for (let i = 0; i < keys; i++) {
    await s.press(i % 10 === 9 ? Key.Backspace : "x");
    await s.until("the key's frame", "return window.__bench.lat.length >= arguments[0];", 120000, i + 1);
  }
  return s.exec("return window.__bench.lat.slice();");
}

/** Puts the caret at the end of the third line, in view. */
async function caretNearTop(s) {
  await s.exec(
    `const ta = document.querySelector("textarea.editor");
     ta.focus();
     const d = ta.editorDocument;
     const t = d.state().text;
     let p = -1;
     for (let k = 0; k < 3; k++) p = t.indexOf("\\n", p + 1);
     d.select(p, p);`,
  );
  await s.settle();
}

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};
const f0 = (x) => (Number.isFinite(x) ? x.toFixed(0) : "-");
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-");

// ---- the parts ------------------------------------------------------------------------------

async function memoryPart(s, procs, project, out) {
  out.mem = [];
  const note = (what, m) => {
    out.mem.push({ what, ...m });
    console.error(`  ${what}: program ${f0(m.program)} MB, web ${f0(m.web)} MB`);
  };
  const empty = await memory(s, procs);
  note("empty page", empty);

  const plainMs = await openFromTree(s, "plain.txt", project.files["plain.txt"].length);
  const plain = await memory(s, procs);
  note(`plain.txt open (${LINES} lines; opened in ${f0(plainMs)} ms)`, plain);
  out.plainIncrease = { program: plain.program - empty.program, web: plain.web - empty.web };
  await closeTab(s);

  const big = project.files[TYPED].length;
  const openMs = await openFromTree(s, TYPED, big);
  const opened = await memory(s, procs);
  note(`${TYPED} open (${LINES} lines; opened in ${f0(openMs)} ms)`, opened);
  await caretNearTop(s);
  out.keys60 = await typing(s, 60);
  note("after 60 keys", await memory(s, procs));
  out.keys180 = await typing(s, 120);
  const after180 = await memory(s, procs);
  note("after 180 keys", after180);
  out.typingGrowth = { program: after180.program - opened.program, web: after180.web - opened.web };
  for (let round = 0; round < 3; round++) {
    await closeTab(s);
    await openFromTree(s, TYPED, big);
  }
  note("after three rounds of close and open", await memory(s, procs));
  await closeTab(s);
  note("after closing it", await memory(s, procs));
}

async function editsPart(s, procs, project, out) {
  out.edits = [];
  const big = project.files["big.js"].length;
  // Copy 100,000 lines from an open file, paste them into a new tab.
  await openFromTree(s, "big.js", big);
  await s.exec('document.querySelector("textarea.editor").focus();');
  await s.press(Key.Control, "a");
  await s.press(Key.Control, "c");
  await s.click(await s.find(".tab-new"));
  await s.until("an empty tab", `return ${docState}.text.length === 0;`);
  await s.exec('document.querySelector("textarea.editor").focus();');
  await s.settle();
  await s.press(Key.Control, "v");
  const paste = await paintedAfter(s, "key", `${docState}.text.length === ${big}`);
  // The key's paste event comes once the web view has the clipboard's text.
  const clip = await s.exec("return window.__bench.pasteT - window.__bench.keyT;");
  out.edits.push({ what: `paste ${LINES} lines into an empty tab (the clipboard's text reached the page after ${f0(clip)} ms)`, ms: paste });
  console.error(`  paste: ${f0(paste)} ms (clipboard ${f0(clip)} ms)`);
  await s.settle();
  await s.press(Key.Control, "a");
  await s.settle();
  await s.press("x");
  const typed = await paintedAfter(s, "key", `${docState}.text === "x"`);
  out.edits.push({ what: `Select All over ${LINES} lines, then a key`, ms: typed });
  console.error(`  select all + key: ${f0(typed)} ms`);
  await closeTab(s);
  await closeTab(s);

  // Format Document of a JSON file: the back end's formatter, then the whole text replaced. Five
  // times (Undo in between), the median and the slowest.
  const json = project.files["data.json"];
  await openFromTree(s, "data.json", json.length);
  await s.settle();
  const runs = [];
  for (let i = 0; i < 5; i++) {
    await s.exec('document.querySelector("textarea.editor").focus();');
    await s.press(Key.Shift, Key.Alt, "F");
    runs.push(await paintedAfter(s, "key", `${docState}.text.length !== ${json.length}`));
    await s.settle();
    await s.press(Key.Control, "z");
    await s.until("the text before formatting", `return ${docState}.text.length === arguments[0];`, 30000, json.length);
    await s.settle();
  }
  const formatted = median(runs);
  // The back end's parts, timed alone afterwards: the formatter, then the colours of the new
  // text's first screen.
  const backendMs = await s.execAsync(
    `const done = arguments[2];
     const t0 = performance.now();
     window.__VORPANE__.invoke("format_document", { path: arguments[0], text: arguments[1] }).then(
       (r) => {
         const t1 = performance.now();
         window.__VORPANE__.invoke("rehighlight", { path: arguments[0], text: r.text, first: 0, count: 140 }).then(
           () => done([t1 - t0, r.text.length, performance.now() - t1]), (e) => done([-1, String(e), 0]));
       },
       (e) => done([-1, String(e), 0]));`,
    path.join(project.dir, "data.json"),
    json,
  );
  // The new text is shown once the formatter answers; the colours of its first screen follow.
  const pageMs = formatted - backendMs[0];
  out.edits.push({
    what: `Format Document of ${LINES} lines of JSON, median of 5 (slowest ${f0(Math.max(...runs))} ms; alone: the formatter ${f0(backendMs[0])} ms, then the first screen's colours ${f0(backendMs[2])} ms; the rest ${f0(pageMs)} ms)`,
    ms: formatted,
  });
  console.error(`  format: ${runs.map(f0).join(", ")} ms (formatter ${f0(backendMs[0])} ms, colours ${f0(backendMs[2])} ms)`);
  await s.settle();
  await closeTab(s);
  out.afterEdits = await memory(s, procs);
}

async function openPart(s, procs, project, out) {
  out.open = [];
  for (const mb of OPEN_MB) {
    const name = `open-${mb}mb.js`;
    const readMs = await s.execAsync(
      `const done = arguments[1];
       const t0 = performance.now();
       window.__VORPANE__.invoke("read_file", { path: arguments[0] }).then(() => done(performance.now() - t0), () => done(-1));`,
      path.join(project.dir, name),
    );
    await s.settle();
    const ms = await openFromTree(s, name, project.files[name].length);
    const page = ms - readMs;
    const m = await memory(s, procs);
    out.open.push({ mb, ms, page, ...m });
    console.error(`  open ${mb} MB: ${f0(ms)} ms (read_file alone ${f0(readMs)} ms); program ${f0(m.program)} MB, web ${f0(m.web)} MB`);
    await closeTab(s);
  }
  out.afterOpen = await memory(s, procs);
}

async function main() {
  const home = freshHome();
  const project = makeProject(home);
  const xvfb = await startXvfb();
  const env = programEnv(xvfb.display, home);
  const out = {};
  let driver;
  try {
    driver = await startSession(binary, env);
    const s = driver.session;
    await s.until("the editor", "return !!document.querySelector('textarea.editor') && !!window.__VORPANE__;", 30000);
    await s.exec(pageSetup);
    const procs = findProcesses(driver.driverPid);
    await s.hook({ type: "respond", response: -3, path: project.dir });
    await runCommand(s, "File", "Open Folder…");
    await s.until("the folder in the tree", "return document.querySelectorAll('.file-tree .tree-row').length >= 3;");
    if (process.env.STYLE === "off") await runCommand(s, "Format", "Style Warnings: On");
    if (PARTS.includes("memory")) await memoryPart(s, procs, project, out);
    if (PARTS.includes("edits")) await editsPart(s, procs, project, out);
    if (PARTS.includes("open")) await openPart(s, procs, project, out);
  } finally {
    await driver?.stop();
    xvfb.stop();
    removeAll(home);
  }
  print(out);
}

function print(out) {
  if (out.mem) {
    console.log("Resident memory in the WebKitGTK window (MB, once idle)");
    console.log("| state | program | web process |");
    console.log("|---|---|---|");
    for (const m of out.mem) console.log(`| ${m.what} | ${f0(m.program)} | ${f0(m.web)} |`);
    console.log(`| plain.txt over the empty page | ${f0(out.plainIncrease.program)} | ${f0(out.plainIncrease.web)} |`);
    console.log(`| 180 keys over opening | ${f0(out.typingGrowth.program)} | ${f0(out.typingGrowth.web)} |`);
    console.log("");
    const all = [...out.keys60, ...out.keys180];
    console.log(`Keystroke to next frame while typing in ${TYPED}: median ${f1(median(all))} ms, max ${f1(Math.max(...all))} ms (${all.length} keys)`);
    console.log("");
  }
  if (out.edits) {
    console.log("Whole-text edits (ms from the key or click to the painted result)");
    console.log("| edit | ms |");
    console.log("|---|---|");
    for (const e of out.edits) console.log(`| ${e.what} | ${f0(e.ms)} |`);
    console.log(`(memory after: program ${f0(out.afterEdits.program)} MB, web ${f0(out.afterEdits.web)} MB)`);
    console.log("");
  }
  if (out.open) {
    console.log("Open from the tree to the first screen painted");
    console.log("| file | ms | less read_file alone, ms | program MB | web MB |");
    console.log("|---|---|---|---|---|");
    for (const o of out.open) console.log(`| ${o.mb} MB of JavaScript | ${f0(o.ms)} | ${f0(o.page)} | ${f0(o.program)} | ${f0(o.web)} |`);
    console.log(`(after closing them: program ${f0(out.afterOpen.program)} MB, web ${f0(out.afterOpen.web)} MB)`);
  }
}

main().catch((e) => {
  console.error(e?.stack ?? String(e));
  process.exit(1);
});
