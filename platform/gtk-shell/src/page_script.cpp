#include "page_script.hpp"

namespace vor::gtk_shell {

// window.__VORPANE__ (frozen):
//   invoke(cmd, args) -> Promise        a command; rejects with the error text
//   channel(onEvent) -> {__channel__: K} a channel to pass inside args (a function passed as an
//                                        argument value becomes one as well); it is released when
//                                        the call that carried it settles, after all its events
//   dialog.open({directory, multiple, title, defaultPath}) -> path | [paths] | null
//   dialog.save({defaultPath, title}) -> path | null
//   dialog.message(message, {title, kind: "info"|"warning"|"error", buttons: [labels]})
//                                     -> the chosen label | null
//   window.onCloseRequested(handler) -> unlisten   while any handler is registered the close
//                                        button asks the page: handlers get an event with
//                                        preventDefault(); unless one calls it, the window is
//                                        destroyed after they ran (awaited when they return
//                                        promises)
//   window.onDragDrop(handler) -> unlisten   {type: "enter"|"over"|"drop"|"leave", paths,
//                                        position: {x, y}}
//   window.destroy() -> Promise       closes the window for good
// The shell answers through window.__VORPANE_IPC__, which pages must leave alone.
std::string_view page_script() {
    return R"JS((() => {
  'use strict';
  if (window.__VORPANE__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.vorpane_ipc) return;
  const handlers = window.webkit.messageHandlers;
  let nextId = 1;
  const pending = new Map();
  const channels = new Map();
  const listeners = { closeRequested: new Set(), dragDrop: new Set() };

  const send = (handler, message, channelIds) => new Promise((resolve, reject) => {
    const cb = nextId++;
    pending.set(cb, { resolve, reject, channelIds });
    try {
      handlers[handler].postMessage(JSON.stringify(Object.assign({ cb }, message)));
    } catch (e) {
      pending.delete(cb);
      for (const id of channelIds) channels.delete(id);
      reject(String(e));
    }
  });

  const channel = (onEvent) => {
    if (typeof onEvent !== 'function') throw new TypeError('channel needs a function');
    const id = nextId++;
    channels.set(id, onEvent);
    return { __channel__: id };
  };

  const invoke = (cmd, args) => {
    const ids = [];
    const out = {};
    if (args && typeof args === 'object') {
      for (const key of Object.keys(args)) {
        let value = args[key];
        if (typeof value === 'function') value = channel(value);
        if (value && typeof value === 'object' && typeof value.__channel__ === 'number' &&
            channels.has(value.__channel__)) ids.push(value.__channel__);
        out[key] = value;
      }
    }
    return send('vorpane_ipc', { cmd: String(cmd), args: out }, ids);
  };

  const shell = (op, params) => send('vorpane_shell', { op, params: params || {} }, []);

  const listen = (name, handler) => {
    if (typeof handler !== 'function') throw new TypeError('listener needs a function');
    const set = listeners[name];
    set.add(handler);
    if (name === 'closeRequested' && set.size === 1) shell('window.interceptClose', { on: true });
    return () => {
      if (!set.delete(handler)) return;
      if (name === 'closeRequested' && set.size === 0) shell('window.interceptClose', { on: false });
    };
  };

  const onClose = async () => {
    let prevented = false;
    const event = { preventDefault() { prevented = true; } };
    for (const handler of [...listeners.closeRequested]) {
      try { await handler(event); } catch (e) { console.error(e); }
    }
    if (!prevented) shell('window.destroy');
  };

  const ipc = {
    settle(cb, ok, value) {
      const p = pending.get(cb);
      if (!p) return;
      pending.delete(cb);
      for (const id of p.channelIds) channels.delete(id);
      if (ok) p.resolve(value); else p.reject(value);
    },
    event(id, value) {
      const fn = channels.get(id);
      if (fn) try { fn(value); } catch (e) { console.error(e); }
    },
    window(name, payload) {
      if (name === 'closeRequested') { onClose(); return; }
      for (const handler of [...(listeners[name] || [])]) {
        try { handler(payload); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__VORPANE_IPC__', { value: Object.freeze(ipc) });

  const api = {
    invoke,
    channel,
    dialog: Object.freeze({
      open: (options) => shell('dialog.open', options),
      save: (options) => shell('dialog.save', options),
      message: (message, options) => shell('dialog.message', Object.assign({}, options, { message: String(message) })),
    }),
    window: Object.freeze({
      onCloseRequested: (handler) => listen('closeRequested', handler),
      onDragDrop: (handler) => listen('dragDrop', handler),
      destroy: () => shell('window.destroy'),
    }),
  };
  Object.defineProperty(window, '__VORPANE__', { value: Object.freeze(api), enumerable: true });
})();
)JS";
}

} // namespace vor::gtk_shell
