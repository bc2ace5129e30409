// Reading and driving the code editor in browser tests: the text area, the drawn layers and the
// positions of offsets on screen.
import { writeFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
import os from "node:os";
import path from "node:path";
import { assertEqual } from "./harness.mjs";

export const TA = "textarea.ed-ta";
/** The element that scrolls the editor (the text area in it holds a window of the lines). */
export const SCROLLER = ".ed-main .ed-scroll";

/** The document behind the text area (which holds only a window of its lines): text and selection. */
export const docState = (page) => page.evaluate((sel) => document.querySelector(sel).editorDocument.state(), TA);

/**
 * Replaces the whole text through the text area's input (one commit). Long texts are set as the
 * value with an input event, after selecting all (the text area may hold only part of the
 * text): the web view's own insertion of thousands of lines takes minutes.
 */
export async function setText(page, text) {
  const ta = page.locator(TA);
  await ta.focus();
  if (text.length > 2000) {
    await page.keyboard.press("Control+a");
    await page.evaluate(
      ([sel, t]) => {
        const el = document.querySelector(sel);
        el.dispatchEvent(
          new InputEvent("beforeinput", { bubbles: true, cancelable: true, inputType: "insertFromPaste" }),
        );
        el.value = t;
        el.setSelectionRange(t.length, t.length);
        el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
      },
      [TA, text],
    );
  } else {
    await page.keyboard.press("Control+a");
    if (text === "") await page.keyboard.press("Backspace");
    else await page.keyboard.insertText(text);
  }
  await page.waitForFunction(([sel, t]) => document.querySelector(sel).editorDocument.state().text === t, [TA, text]);
}

/** Resolves after the page has drawn its next frame. */
export const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));

export async function select(page, start, end = start) {
  await page.locator(TA).focus();
  await page.evaluate(([sel, s, e]) => document.querySelector(sel).editorDocument.select(s, e), [TA, start, end]);
}

/** The text, the text area's selection and the cursor list as drawn by the cursor layer. */
export async function editorState(page) {
  return page.evaluate((sel) => {
    const ta = document.querySelector(sel);
    const doc = ta.editorDocument.state();
    const cursors = [];
    const inner = document.querySelector(".ed-cursors .ed-layer-inner");
    if (inner) {
      const first = Number(inner.dataset.first);
      let off = 0;
      for (let i = 0, n = 0; i < first; i++) {
        n = doc.text.indexOf("\n", off);
        off = n + 1;
      }
      const walk = (node) => {
        for (const child of node.childNodes) {
          if (child.nodeType === 3) off += child.data.length;
          else if (child.classList?.contains("mc-caret")) cursors.push([off, off]);
          else if (child.classList?.contains("mc-sel")) {
            cursors.push([off, off + child.textContent.length]);
            off += child.textContent.length;
          } else if (child.tagName !== "DIV") walk(child);
        }
      };
      walk(inner);
    }
    return { text: doc.text, sel: [doc.start, doc.end], cursors, multi: ta.classList.contains("multi") };
  }, TA);
}

export async function expectState(page, want, what = "editor") {
  const got = await editorState(page);
  const pick = {};
  for (const k of Object.keys(want)) pick[k] = got[k];
  assertEqual(pick, want, what);
}

/**
 * The page coordinates of the drawn character at an offset (its left edge, middle of its row),
 * found in the highlight layer's text.
 */
export async function pointOf(page, offset) {
  return page.evaluate(
    ([sel, target]) => {
      const text = document.querySelector(sel).editorDocument.state().text;
      const inner = document.querySelector(".ed-hl .ed-layer-inner");
      const first = Number(inner.dataset.first);
      let off = 0;
      for (let i = 0; i < first; i++) off = text.indexOf("\n", off) + 1;
      const walker = document.createTreeWalker(inner, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const len = node.data.length;
        if (target < off + len || (target === off + len && target === text.length)) {
          const r = document.createRange();
          const at = target - off;
          if (at < len) {
            r.setStart(node, at);
            r.setEnd(node, at + 1);
            const rect = r.getClientRects()[0];
            return { x: rect.left, y: rect.top + rect.height / 2 };
          }
          r.setStart(node, at);
          r.setEnd(node, at);
          const rect = r.getBoundingClientRect();
          return { x: rect.left, y: rect.top + rect.height / 2 };
        }
        off += len;
      }
      return null;
    },
    [TA, offset],
  );
}

/** Elements in the drawn layers and the gutter. */
export const layerElementCount = (page) =>
  page.evaluate(() => {
    let n = 0;
    for (const el of document.querySelectorAll(".ed-layer, .ed-gutter")) n += el.getElementsByTagName("*").length;
    return n;
  });

/**
 * Records, for the next key presses, whether the editor suppressed the default action (read on
 * the text area's parent, before the window-level shortcuts run).
 */
export async function watchDefaults(page) {
  await page.evaluate(() => {
    window.__prevented = [];
    document.querySelector(".ed-main").addEventListener("keydown", (e) => window.__prevented.push(e.defaultPrevented));
  });
}
export const lastPrevented = (page) => page.evaluate(() => window.__prevented[window.__prevented.length - 1]);

/**
 * Checks that the drawn text lies exactly where the text area draws its own text: a picture of
 * the editor with only the text area's text showing must equal one with only the highlight
 * layer's text showing (both in one colour). The view may still be catching up with a scroll, a
 * zoom or a wrap: the pictures are taken again at each frame until they agree or `timeoutMs` has
 * passed (0: one look, for a check that must fail).
 */
export async function expectAligned(page, what, timeoutMs = 10000) {
  await page.addStyleTag({
    content: `
      .align-ta .ed-ta { color: #fff !important; caret-color: transparent !important; }
      .align-ta .ed-layer { visibility: hidden !important; }
      .align-hl .ed-ta { caret-color: transparent !important; }
      .align-hl .ed-hl, .align-hl .ed-hl * { color: #fff !important; font-style: normal !important; }
      .align-hl .ed-layer:not(.ed-hl) { visibility: hidden !important; }
      .align-ta .ed-ta::selection, .align-hl .ed-ta::selection { background: transparent !important; }`,
  });
  const main = page.locator(".ed-main");
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await page.evaluate(() => document.querySelector(".ed-main").classList.add("align-ta"));
    const a = await main.screenshot({ animations: "disabled" });
    await page.evaluate(() => document.querySelector(".ed-main").classList.replace("align-ta", "align-hl"));
    const b = await main.screenshot({ animations: "disabled" });
    await page.evaluate(() => document.querySelector(".ed-main").classList.remove("align-hl"));
    const bad = strongPixelDifferences(decodePng(a), decodePng(b));
    // Glyph edges may rasterise a shade differently in a layer; a shift of even one pixel changes
    // hundreds of pixels strongly.
    if (bad <= 12) return;
    if (Date.now() >= deadline) {
      const base = path.join(os.tmpdir(), `editor-align-${what.replace(/\W+/g, "-")}`);
      writeFileSync(`${base}-textarea.png`, a);
      writeFileSync(`${base}-layer.png`, b);
      throw new Error(
        `${what}: the drawn text is not where the text area's text is: ${bad} pixels differ (pictures: ${base}-*.png)`,
      );
    }
    await nextFrame(page);
  }
}

/** Decodes an 8-bit RGB or RGBA PNG (what the browser's screenshots are) into rows of pixels. */
export function decodePng(buf) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString("latin1", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8) throw new Error("only 8-bit pictures are read");
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`colour type ${data[9]} is not read`);
    } else if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, data: out };
}

/** Pixels whose colour differs by more than a quarter of the range in some channel. */
export function strongPixelDifferences(p, q) {
  if (p.width !== q.width || p.height !== q.height) return Infinity;
  let n = 0;
  for (let i = 0; i < p.width * p.height; i++) {
    for (let c = 0; c < 3; c++) {
      if (Math.abs(p.data[i * p.channels + c] - q.data[i * q.channels + c]) > 64) {
        n++;
        break;
      }
    }
  }
  return n;
}
