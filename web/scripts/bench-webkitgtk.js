// Scenario for vorpane_shell_probe (run by bench-webkitgtk.sh): keystroke-to-next-frame latency in
// the real window, with real key presses through the X server, for documents of 100 to 100,000
// lines: the editor plain, with soft wrap and with 100 cursors, beside a bare text area holding
// the same text. Each open waits until the text area holds the text (the editor's: its window of
// it). Prints one {"type":"result","name":"bench",...} line.
(() => {
  const SIZES = [100, 1000, 10000, 100000];
  const KEYS = 10;
  const post = (m) => window.webkit.messageHandlers.vorpane_test.postMessage(JSON.stringify(m));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const acks = new Map();
  window.__probeAck = (id) => acks.get(id)?.();
  let nextId = 0;
  const send = (m) =>
    new Promise((resolve) => {
      const id = ++nextId;
      acks.set(id, resolve);
      post({ ...m, id });
    });
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  // Line i of a document: the first 100 lines hold "mark" once (the 100-cursor run selects them).
  const documentOf = (n) =>
    Array.from(
      { length: n },
      (_, i) => `${"  ".repeat(i % 3)}${i < 100 ? "mark" : "line"} ${i}\tvalue = compute(${i}) // note`,
    ).join("\n");

  let t0 = 0;
  let lat = [];
  let waiting = false;
  window.addEventListener(
    "keydown",
    () => {
      if (!waiting) return;
      t0 = performance.now();
      waiting = false;
      requestAnimationFrame(() => setTimeout(() => lat.push(performance.now() - t0), 0));
    },
    true,
  );

  async function typeKeys(el) {
    lat = [];
    for (let i = 0; i < KEYS; i++) {
      waiting = true;
      await send({ type: "keys", keys: [i % 5 === 4 ? "BackSpace" : "x"] });
      for (let k = 0; k < 2000 && lat.length <= i; k++) await sleep(5);
    }
    el.blur();
    return median(lat);
  }

  async function clickInto(el, yOffset) {
    const r = el.getBoundingClientRect();
    await send({ type: "click", x: Math.round(r.left + 200), y: Math.round(r.top + yOffset) });
    await sleep(100);
  }

  async function bare(text) {
    const ta = document.createElement("textarea");
    ta.style.cssText = "position:fixed;left:80px;top:80px;width:900px;height:600px;z-index:1000;font:13px monospace";
    ta.wrap = "off";
    document.body.appendChild(ta);
    const start = performance.now();
    ta.value = text;
    await frame();
    while (ta.value.length !== text.length) await frame();
    const open = performance.now() - start;
    await clickInto(ta, 30);
    const key = await typeKeys(ta);
    ta.remove();
    return { open, key };
  }

  const editorArea = () => document.querySelector("textarea.ed-ta");
  const state = () => editorArea().editorDocument.state();

  async function editor(text, mode) {
    const ta = editorArea();
    ta.focus();
    state();
    const start = performance.now();
    // Replace the whole text as a paste does: select all, then the new value through one input.
    ta.editorDocument.select(0, state().text.length);
    ta.dispatchEvent(new InputEvent("beforeinput", { bubbles: true, cancelable: true, inputType: "insertFromPaste" }));
    ta.value = text;
    ta.setSelectionRange(0, 0);
    ta.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
    await frame();
    const reached = () => {
      const s = state();
      const a = editorArea();
      return (
        s.text.length === text.length &&
        a.value.length > 0 &&
        a.value === text.slice(s.windowStart, s.windowStart + a.value.length)
      );
    };
    while (!reached()) await frame();
    const open = performance.now() - start;
    ta.editorDocument.select(0, 0);
    await sleep(500);
    await clickInto(document.querySelector(".ed-main"), 30);
    if (mode === "cursors") {
      ta.editorDocument.select(2, 2);
      await send({ type: "keys", keys: ["ctrl+shift+l"] });
      await sleep(300);
      const n = document.querySelectorAll(".ed-cursors .mc-sel").length;
      if (n < 20) throw new Error(`only ${n} cursors drawn`);
    }
    const key = await typeKeys(ta);
    await send({ type: "keys", keys: ["Escape"] });
    return { open, key };
  }

  window.addEventListener("load", async () => {
    const root = document.getElementById("root");
    for (let i = 0; i < 100 && !(root && root.childElementCount > 0); i++) await sleep(100);
    await sleep(500);
    const rows = [];
    try {
      for (const n of SIZES) {
        const text = documentOf(n);
        const row = { n, bare: await bare(text), editor: await editor(text, "plain") };
        await send({ type: "keys", keys: ["alt+z"] });
        await sleep(300);
        row.wrapped = await editor(text, "wrapped");
        await send({ type: "keys", keys: ["alt+z"] });
        await sleep(300);
        row.cursors = await editor(text, "cursors");
        rows.push(row);
        post({ type: "progress", row });
      }
      post({ type: "result", name: "bench", ok: true, detail: { userAgent: navigator.userAgent, rows } });
    } catch (e) {
      post({ type: "result", name: "bench", ok: false, detail: { error: String(e?.stack ?? e), rows } });
    }
    await window.__VORPANE__.window.destroy();
  });
})();
