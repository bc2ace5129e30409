#include "page_script.hpp"

namespace vor::gtk_shell {

// window.__VORPANE__ (frozen), the page's interface to the shell:
//   invoke(cmd, args) -> Promise       a command; args travel through JSON.stringify (a channel
//                                      object turns into {"__channel__": K} by its toJSON);
//                                      resolves with the JSON answer, rejects with the error text
//   channels.register(handler) -> K   a channel id; every event sent on K reaches handler in
//                                      order until channels.unregister(K)
//   dialog.open({multiple, directory, defaultPath, title, filters}) -> path | [paths] | null
//   dialog.save({defaultPath, title, filters}) -> path | null
//   dialog.message({message, title, kind, buttons}) -> the label pressed | null
//   window.onCloseRequested(handler) -> Promise<unlisten>   while any handler is registered the
//                                      close button asks the page: the handlers run at once with
//                                      an event whose preventDefault() keeps the window open;
//                                      otherwise the window closes after them
//   window.onDragDrop(handler), webview.onDragDrop(handler) -> Promise<unlisten>
//                                      {type: "enter", paths, position} | {type: "over",
//                                      position} | {type: "drop", paths, position} | {type:
//                                      "leave"}
//   window.destroy() -> Promise        closes the window for good, without a close request
//   secrets.get(origin) -> secret | null, secrets.set(origin, secret), secrets.delete(origin)
//                                      the API key of a server origin in the system keyring;
//                                      reject with the reason when the keyring is unreachable
// Promise-returning members reject with strings and never throw. The shell answers through
// window.__VORPANE_IPC__ (not writable).
std::string_view page_script() {
    return R"JS((() => {
  'use strict';
  if (window.__VORPANE__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.vorpane_ipc) return;
  const handlers = window.webkit.messageHandlers;
  let nextCall = 1;
  let nextChannel = 1;
  const pending = new Map();
  const channels = new Map();
  const listeners = { closeRequested: new Set(), dragDrop: new Set() };

  const send = (handler, message) => new Promise((resolve, reject) => {
    const cb = nextCall++;
    let text;
    try {
      text = JSON.stringify(Object.assign({ cb }, message));
    } catch (e) {
      reject(String(e && e.message || e));
      return;
    }
    pending.set(cb, { resolve, reject });
    try {
      handlers[handler].postMessage(text);
    } catch (e) {
      pending.delete(cb);
      reject(String(e && e.message || e));
    }
  });

  const shell = (op, params) => send('vorpane_shell', { op, params: params || {} });

  const listen = (name, handler) => {
    if (typeof handler !== 'function') return Promise.reject('a listener must be a function');
    const set = listeners[name];
    const entry = (event) => handler(event);
    set.add(entry);
    const unlisten = () => {
      if (!set.delete(entry)) return;
      if (name === 'closeRequested' && set.size === 0) shell('window.interceptClose', { on: false }).catch(() => {});
    };
    if (name === 'closeRequested' && set.size === 1)
      return shell('window.interceptClose', { on: true }).then(() => unlisten);
    return Promise.resolve(unlisten);
  };

  const closeRequested = () => {
    let prevented = false;
    const event = {
      preventDefault() { prevented = true; },
      get defaultPrevented() { return prevented; },
    };
    for (const handler of [...listeners.closeRequested]) {
      try { handler(event); } catch (e) { console.error(e); }
    }
    if (!prevented) shell('window.destroy').catch(() => {});
  };

  const ipc = {
    settle(cb, ok, value) {
      const p = pending.get(cb);
      if (!p) return;
      pending.delete(cb);
      if (ok) p.resolve(value); else p.reject(value);
    },
    event(id, value) {
      const fn = channels.get(id);
      if (fn) try { fn(value); } catch (e) { console.error(e); }
    },
    window(name, payload) {
      if (name === 'closeRequested') { closeRequested(); return; }
      for (const handler of [...(listeners[name] || [])]) {
        try { handler(payload); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__VORPANE_IPC__', { value: Object.freeze(ipc) });

  const api = {
    invoke: (cmd, args) => send('vorpane_ipc', { cmd: String(cmd), args: args === undefined ? {} : args }),
    channels: Object.freeze({
      register(handler) {
        if (typeof handler !== 'function') throw new TypeError('a channel handler must be a function');
        const id = nextChannel++;
        channels.set(id, handler);
        return id;
      },
      unregister(id) { channels.delete(id); },
    }),
    dialog: Object.freeze({
      open: (options) => shell('dialog.open', options),
      save: (options) => shell('dialog.save', options),
      message: (options) => shell('dialog.message', options),
    }),
    window: Object.freeze({
      onCloseRequested: (handler) => listen('closeRequested', handler),
      onDragDrop: (handler) => listen('dragDrop', handler),
      destroy: () => shell('window.destroy'),
    }),
    webview: Object.freeze({
      onDragDrop: (handler) => listen('dragDrop', handler),
    }),
    secrets: Object.freeze({
      get: (origin) => shell('secret.lookup', { origin: String(origin) }),
      set: (origin, secret) => shell('secret.store', { origin: String(origin), secret: String(secret) }),
      delete: (origin) => shell('secret.clear', { origin: String(origin) }),
    }),
  };
  Object.defineProperty(window, '__VORPANE__', { value: Object.freeze(api), enumerable: true });
})();
)JS";
}

} // namespace vor::gtk_shell
