// Reading and driving the code editor in browser tests: the text area, the drawn layers and the
// positions of offsets on screen.
import { assertEqual } from "./harness.mjs";

export const TA = "textarea.ed-ta";

/**
 * Replaces the whole text through the text area's input (one commit). Long texts are set as the
 * value with an input event: the web view's own insertion of thousands of lines takes minutes.
 */
export async function setText(page, text) {
  const ta = page.locator(TA);
  await ta.focus();
  if (text.length > 2000) {
    await page.evaluate(
      ([sel, t]) => {
        const el = document.querySelector(sel);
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
  await page.waitForFunction(([sel, t]) => document.querySelector(sel).value === t, [TA, text]);
}

export async function select(page, start, end = start) {
  await page.locator(TA).focus();
  await page.evaluate(([sel, s, e]) => document.querySelector(sel).setSelectionRange(s, e), [TA, start, end]);
}

/** The text, the text area's selection and the cursor list as drawn by the cursor layer. */
export async function editorState(page) {
  return page.evaluate((sel) => {
    const ta = document.querySelector(sel);
    const cursors = [];
    const inner = document.querySelector(".ed-cursors .ed-layer-inner");
    if (inner) {
      const first = Number(inner.dataset.first);
      let off = 0;
      for (let i = 0, n = 0; i < first; i++) {
        n = ta.value.indexOf("\n", off);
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
    return { text: ta.value, sel: [ta.selectionStart, ta.selectionEnd], cursors, multi: ta.classList.contains("multi") };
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
      const ta = document.querySelector(sel);
      const inner = document.querySelector(".ed-hl .ed-layer-inner");
      const first = Number(inner.dataset.first);
      let off = 0;
      for (let i = 0; i < first; i++) off = ta.value.indexOf("\n", off) + 1;
      const walker = document.createTreeWalker(inner, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const len = node.data.length;
        if (target < off + len || (target === off + len && target === ta.value.length)) {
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
 * layer's text showing (both in one colour).
 */
export async function expectAligned(page, what) {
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
  await page.evaluate(() => document.querySelector(".ed-main").classList.add("align-ta"));
  const a = await main.screenshot({ animations: "disabled" });
  await page.evaluate(() => document.querySelector(".ed-main").classList.replace("align-ta", "align-hl"));
  const b = await main.screenshot({ animations: "disabled" });
  await page.evaluate(() => document.querySelector(".ed-main").classList.remove("align-hl"));
  if (Buffer.compare(a, b) !== 0) throw new Error(`${what}: the drawn text is not where the text area's text is`);
}
