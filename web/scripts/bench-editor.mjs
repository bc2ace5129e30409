// Editor benchmark (not a test): opens generated documents of 1,000, 10,000 and 100,000 lines in
// the editor and, in the same run, in a bare text area, and prints a table of the time to open,
// the keystroke-to-next-frame latency (median and max over 30 keys; plain, with soft wrap and with
// 100 cursors; with the find bar open on one match per line: 10,000 matches in the 10,000-line
// document), scroll frame intervals (also with the minimap beside the editor, which redraws on
// every scroll), the minimap's redraw time and the number of elements in the editor's layers; and,
// up to 10,000 lines, the time from an analysis answer's arrival to the next painted frame,
// beside the same wait with no answer arriving, and the time the page's JSON.parse takes for
// the answer's text (the shell hands answers over as script values, parsed before they arrive).
// Usage: node scripts/bench-editor.mjs   (needs Debian's chromium; CHROMIUM overrides the path)
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import { build, preview } from "vite";
import { Backend, backendAvailable } from "../tests/browser/backend.mjs";

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
const SIZES = (process.env.SIZES ?? "100,1000,10000,100000").split(",").map(Number);
const KEYS = 30;
const ALL_VARIANTS = ["bare", "editor", "bare-wrap", "editor-wrap", "editor-100", "editor-find", "editor-minimap"];
// VARIANTS=bare,editor-find to run only some of them.
const VARIANTS = process.env.VARIANTS ? process.env.VARIANTS.split(",") : ALL_VARIANTS;

function documentOf(lines) {
  const out = [];
  for (let i = 0; i < lines; i++) {
    const indent = "  ".repeat(i % 4);
    out.push(`${indent}const value_${i} = compute(${i}, "text ${i}") + other_${i % 97}; // note`);
  }
  return out.join("\n");
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const max = (xs) => Math.max(...xs);
const fmt = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-");

async function openPage(browser, baseURL, mode, wrap, extra = "") {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(`${baseURL}bench/editor.html?mode=${mode}${wrap ? "&wrap=1" : ""}${extra}`);
  await page.waitForFunction(() => !!window.__bench);
  await page.evaluate(() => {
    window.__lat = [];
    window.addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0), 0));
      },
      true,
    );
  });
  return page;
}

const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));

async function timeOpen(page, text) {
  return page.evaluate(
    async ([t, nf]) => {
      const nextFrame = new Function(`return (${nf})`)();
      // The open ends when the text area holds the text (the editor's: its window of it) and a
      // frame has been painted; the web view may paint frames before the text arrives.
      const reached = () => {
        const ta = document.querySelector("textarea");
        if (!ta) return false;
        if (!ta.editorDocument) return ta.value.length === t.length;
        const s = ta.editorDocument.state();
        return (
          s.text.length === t.length &&
          ta.value.length > 0 &&
          ta.value === t.slice(s.windowStart, s.windowStart + ta.value.length)
        );
      };
      const t0 = performance.now();
      window.__bench.setText(t, true);
      await nextFrame();
      while (!reached()) await nextFrame();
      return performance.now() - t0;
    },
    [text, nextFrame.toString()],
  );
}

/** Focuses the text area with the caret at the end of the line holding offset 200. */
async function caretInText(page) {
  await page.locator("textarea").focus();
  await page.evaluate(() => {
    const t = document.querySelector("textarea");
    const p = t.value.indexOf("\n", 200);
    t.setSelectionRange(p, p);
  });
}

async function typing(page) {
  await caretInText(page);
  await page.evaluate(() => (window.__lat = []));
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 10 === 9 ? "Backspace" : "x");
    await page.waitForFunction((n) => window.__lat.length >= n, i + 1);
  }
  return page.evaluate(() => window.__lat.slice());
}

async function scrolling(page) {
  const box = await page.locator("textarea").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (t) => {
      window.__frames.push(t - last);
      last = t;
      if (window.__frames.length < 1000) window.__raf = requestAnimationFrame(tick);
    };
    window.__raf = requestAnimationFrame(tick);
  });
  for (let i = 0; i < 40; i++) {
    await page.mouse.wheel(0, 600);
    await page.waitForTimeout(16);
  }
  return page.evaluate(() => {
    cancelAnimationFrame(window.__raf);
    return window.__frames.slice(2);
  });
}

/**
 * After each of `count` keystrokes (and a settled frame), the time to the next painted frame
 * with an analysis answer for the new text arriving at its start, and without one. The answer
 * is the back end's own (build/bin/vorpane-ipc) when it is built, else one made on the page.
 */
async function answerFrames(page, count, backend) {
  await caretInText(page);
  const withAnswer = [];
  const without = [];
  const parse = [];
  let size = 0;
  for (let i = 0; i < count; i++) {
    await page.keyboard.press("x");
    let answer = null;
    if (backend) {
      const text = await page.evaluate(() => window.__bench.text());
      answer = JSON.stringify(await backend.call("analyze", { id: 1, path: "bench.ts", text, withDiagnostics: true }));
    }
    const [a, idle, p, n] = await page.evaluate(
      async ([nf, given]) => {
        const nextFrame = new Function(`return (${nf})`)();
        await nextFrame();
        await nextFrame();
        let t0 = performance.now();
        await nextFrame();
        const idle = performance.now() - t0;
        const answer = given ?? window.__bench.answerText();
        await nextFrame();
        t0 = performance.now();
        const value = JSON.parse(answer);
        const parsed = performance.now() - t0;
        await nextFrame();
        t0 = performance.now();
        window.__bench.deliver(value);
        await nextFrame();
        return [performance.now() - t0, idle, parsed, answer.length];
      },
      [nextFrame.toString(), answer],
    );
    withAnswer.push(a);
    without.push(idle);
    parse.push(p);
    size = n;
  }
  return { withAnswer, without, parse, size };
}

const layerElements = (page) =>
  page.evaluate(() => {
    let n = 0;
    for (const el of document.querySelectorAll(".ed-layer, .ed-gutter")) n += el.getElementsByTagName("*").length;
    return n;
  });

async function main() {
  // A production build of the benchmark page, served the way the tests serve the app.
  const outDir = mkdtempSync(path.join(os.tmpdir(), "vor-bench-"));
  await build({
    root: webRoot,
    configFile: path.join(webRoot, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true, rollupOptions: { input: path.join(webRoot, "bench/editor.html") } },
  });
  const server = await preview({
    root: webRoot,
    configFile: path.join(webRoot, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir },
    preview: { host: "127.0.0.1", port: 0, strictPort: false, open: false },
  });
  const port = server.httpServer.address().port;
  const baseURL = `http://127.0.0.1:${port}/`;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: false,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  const backend = backendAvailable() ? new Backend() : null;
  if (!backend) console.error("build/bin/vorpane-ipc is not built: answers are made on the page");
  const rows = [];
  try {
    for (const n of SIZES) {
      const text = documentOf(n);
      const result = { n };
      for (const variant of VARIANTS) {
        const mode = variant.startsWith("bare") ? "bare" : "editor";
        const wrap = variant.endsWith("wrap");
        const extra = variant === "editor-find" ? "&find=1" : variant === "editor-minimap" ? "&minimap=1" : "";
        const page = await openPage(browser, baseURL, mode, wrap, extra);
        if (wrap) await page.evaluate(() => window.__bench.setWrap(true));
        const open = await timeOpen(page, text);
        if (variant === "editor-100") await page.evaluate(() => window.__bench.setCursorsEvery(1, 100));
        const entry = { open };
        if (variant === "editor-find") entry.matches = await page.evaluate(() => window.__bench.setFind("note"));
        await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
        const lat = await typing(page);
        entry.med = median(lat);
        entry.max = max(lat);
        if (variant === "editor-minimap") {
          const redraws = await page.evaluate(() => window.__bench.redrawMinimap(60));
          entry.redrawMed = median(redraws);
          entry.redrawMax = max(redraws);
          // Count the minimap's paints while scrolling (each clears its canvas once).
          await page.evaluate(() => {
            window.__paints = 0;
            const clear = CanvasRenderingContext2D.prototype.clearRect;
            CanvasRenderingContext2D.prototype.clearRect = function (...a) {
              window.__paints++;
              return clear.apply(this, a);
            };
          });
        }
        if (variant === "bare" || variant === "editor" || variant === "editor-minimap") {
          const frames = await scrolling(page);
          entry.scrollMed = median(frames);
          entry.scrollMax = max(frames);
          if (variant === "editor-minimap") entry.paints = await page.evaluate(() => window.__paints);
        }
        if (mode === "editor") entry.dom = await layerElements(page);
        if (variant === "editor" && n <= 10000) {
          const f = await answerFrames(page, 20, backend);
          entry.answerMed = median(f.withAnswer);
          entry.answerMax = max(f.withAnswer);
          entry.idleMed = median(f.without);
          entry.idleMax = max(f.without);
          entry.parseMed = median(f.parse);
          entry.answerMB = f.size / 1e6;
        }
        result[variant] = entry;
        console.error(`  ${n} ${variant}: ${JSON.stringify(entry)}`);
        await page.close();
      }
      rows.push(result);
      console.error(`done: ${n} lines`);
    }
  } finally {
    if (backend) await backend.close();
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
  const head =
    "| lines | view | open ms | key median ms | key max ms | scroll frame median / max ms | layer elements |";
  console.log(head);
  console.log("|---|---|---|---|---|---|---|");
  for (const r of rows) {
    for (const v of ALL_VARIANTS) {
      const e = r[v];
      if (!e) continue;
      const scroll = e.scrollMed === undefined ? "" : `${fmt(e.scrollMed)} / ${fmt(e.scrollMax)}`;
      console.log(`| ${r.n} | ${v} | ${fmt(e.open)} | ${fmt(e.med)} | ${fmt(e.max)} | ${scroll} | ${e.dom ?? ""} |`);
    }
  }
  console.log("");
  console.log(
    "| lines | answer MB | answer arrival to next frame, median / max ms | same wait without an answer, median / max ms | JSON.parse of the answer text, median ms |",
  );
  console.log("|---|---|---|---|---|");
  for (const r of rows) {
    const e = r.editor;
    if (e?.answerMed === undefined) continue;
    console.log(
      `| ${r.n} | ${fmt(e.answerMB)} | ${fmt(e.answerMed)} / ${fmt(e.answerMax)} | ${fmt(e.idleMed)} / ${fmt(e.idleMax)} | ${fmt(e.parseMed)} |`,
    );
  }
  console.log("");
  console.log(
    "| lines | find matches | typing with the find bar, median / max ms | minimap redraw median / max ms | minimap paints while scrolling |",
  );
  console.log("|---|---|---|---|---|");
  const ratio = (r, a, b) => (r[a] && r[b] ? (r[a].med / r[b].med).toFixed(2) : "-");
  for (const r of rows) {
    const f = r["editor-find"] ?? {};
    const m = r["editor-minimap"] ?? {};
    console.log(
      `| ${r.n} | ${f.matches ?? "-"} | ${fmt(f.med)} / ${fmt(f.max)} | ${fmt(m.redrawMed)} / ${fmt(m.redrawMax)} | ${m.paints ?? "-"} |`,
    );
  }
  for (const r of rows) {
    console.log(
      `${r.n} lines: typing median ratio editor/bare ${ratio(r, "editor", "bare")}, wrap ${ratio(r, "editor-wrap", "bare-wrap")}, ` +
        `find bar/bare ${ratio(r, "editor-find", "bare")}, minimap/bare ${ratio(r, "editor-minimap", "bare")}`,
    );
  }
}

main().catch((e) => {
  console.error(e?.stack ?? String(e));
  process.exit(1);
});
