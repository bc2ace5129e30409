// Injected into the page before its scripts run (addInitScript). Defines window.__VORPANE__ as
// the desktop shell would, backed by bindings into the test process:
//   __vorInvoke(cmd, args) -> {ok: value} | {err: string}
//   __vorDialog(kind, options) -> {ok: value} | {err: string}
//   __vorSecret(op, origin, secret) -> {ok: value} | {err: string}
// and window.__fake, which the test process drives with page.evaluate.
(() => {
  const channels = new Map();
  let nextChannel = 0;
  const listeners = { close: new Set(), windowDrop: new Set(), webviewDrop: new Set() };
  const settle = (r) => (r && Object.prototype.hasOwnProperty.call(r, "err") ? Promise.reject(r.err) : r.ok);
  const listen = (set, h) => {
    set.add(h);
    return Promise.resolve(() => set.delete(h));
  };
  const fake = {
    destroyed: 0,
    closed: false,
    emit(k, event) {
      const h = channels.get(k);
      if (h) h(event);
      return !!h;
    },
    channelCount: () => channels.size,
    // A close request as the shell makes it: handlers run synchronously; the window closes
    // unless one of them prevented it. Answers whether the window closed.
    requestClose() {
      let prevented = false;
      const ev = {
        preventDefault() {
          prevented = true;
        },
        get defaultPrevented() {
          return prevented;
        },
      };
      for (const h of [...listeners.close]) h(ev);
      if (!prevented) fake.closed = true;
      return !prevented;
    },
    drop(target, paths) {
      const set = target === "webview" ? listeners.webviewDrop : listeners.windowDrop;
      for (const h of [...set]) h({ type: "drop", paths, position: { x: 10, y: 10 } });
    },
    listenerCounts: () => ({
      close: listeners.close.size,
      windowDrop: listeners.windowDrop.size,
      webviewDrop: listeners.webviewDrop.size,
    }),
  };
  window.__fake = fake;
  window.__VORPANE__ = {
    invoke: (cmd, args) =>
      window.__vorInvoke(cmd, JSON.parse(JSON.stringify(args === undefined ? {} : args))).then(settle),
    channels: {
      register(handler) {
        channels.set(++nextChannel, handler);
        return nextChannel;
      },
      unregister(id) {
        channels.delete(id);
      },
    },
    dialog: {
      open: (o) => window.__vorDialog("open", o ?? {}).then(settle),
      save: (o) => window.__vorDialog("save", o ?? {}).then(settle),
      message: (o) => window.__vorDialog("message", o ?? {}).then(settle),
    },
    window: {
      onCloseRequested: (h) => listen(listeners.close, h),
      onDragDrop: (h) => listen(listeners.windowDrop, h),
      destroy: () => {
        fake.destroyed += 1;
        fake.closed = true;
        return Promise.resolve();
      },
    },
    webview: {
      onDragDrop: (h) => listen(listeners.webviewDrop, h),
    },
    secrets: {
      get: (origin) => window.__vorSecret("get", String(origin), null).then(settle),
      set: (origin, secret) => window.__vorSecret("set", String(origin), String(secret)).then(settle),
      delete: (origin) => window.__vorSecret("delete", String(origin), null).then(settle),
    },
  };
})();
