// Scenario for vorpane_shell_probe: presses each key of PRESSES in the real window (through the
// X server's test extension) and reports the keydown event the page received for it. Run by
// record-webkitgtk-keys.sh, which writes src/lib/webkitgtk-keys.json.
(() => {
  const PRESSES = [
    // window bindings
    "alt+z",
    "ctrl+Tab",
    "ctrl+shift+Tab",
    "ctrl+g",
    "ctrl+shift+g",
    "alt+shift+f",
    "ctrl+k",
    "ctrl+shift+k",
    "ctrl+1",
    "ctrl+9",
    "ctrl+equal",
    "ctrl+plus",
    "ctrl+minus",
    "ctrl+0",
    "ctrl+f",
    "ctrl+alt+f",
    "F3",
    "shift+F3",
    "ctrl+z",
    "ctrl+shift+z",
    "ctrl+y",
    "ctrl+e",
    "ctrl+shift+e",
    "ctrl+i",
    "ctrl+o",
    "ctrl+shift+o",
    "ctrl+s",
    "ctrl+shift+s",
    "ctrl+n",
    "ctrl+w",
    // editor bindings
    "Tab",
    "shift+Tab",
    "alt+Tab",
    "ctrl+d",
    "ctrl+shift+l",
    "ctrl+slash",
    "alt+Up",
    "alt+Down",
    "alt+shift+Up",
    "alt+shift+Down",
    "Escape",
    "BackSpace",
    "Delete",
    "Return",
    "Left",
    "shift+Right",
    "Up",
    "Home",
    // keys that pass through
    "a",
    "shift+a",
    "alt+a",
    "shift+1",
    "ctrl+shift+1",
    "ctrl+alt+1",
    "ctrl+q",
    "ctrl+a",
  ];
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
  const MODIFIERS = new Set(["Control", "Shift", "Alt", "Meta", "Super", "OS"]);
  let seen = [];
  window.addEventListener(
    "keydown",
    (e) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (MODIFIERS.has(e.key)) return;
      seen.push({
        key: e.key,
        code: e.code,
        ctrlKey: e.ctrlKey,
        shiftKey: e.shiftKey,
        altKey: e.altKey,
        metaKey: e.metaKey,
      });
    },
    true,
  );
  window.addEventListener("load", async () => {
    const root = document.getElementById("root");
    for (let i = 0; i < 100 && !(root && root.childElementCount > 0); i++) await sleep(100);
    await sleep(300);
    const ta = document.querySelector("textarea.editor");
    const r = ta.getBoundingClientRect();
    await send({ type: "click", x: Math.round(r.left + 40), y: Math.round(r.top + 10) });
    await sleep(200);
    const events = {};
    for (const press of PRESSES) {
      seen = [];
      await send({ type: "keys", keys: [press] });
      for (let i = 0; i < 20 && seen.length === 0; i++) await sleep(25);
      events[press] = seen.length === 1 ? seen[0] : { missing: true, seen };
    }
    post({ type: "result", name: "keys", ok: true, detail: { userAgent: navigator.userAgent, events } });
    await window.__VORPANE__.window.destroy();
  });
})();
