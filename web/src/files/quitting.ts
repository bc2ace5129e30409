// Closing the window: the window's close request and File ▸ Quit ask about unsaved changes
// before the window goes.
import { loadWindow, type CloseRequestEvent } from "../shell";
import type { AppStore } from "../store/appStore";
import { errorText } from "../lib/errorText";

/** The windows whose closing was confirmed: no further close request asks. */
const confirmed = new WeakSet<AppStore>();

/** The window's close request: asks about unsaved changes before the window goes. */
export function onCloseRequested(app: AppStore, event: CloseRequestEvent): void {
  if (confirmed.has(app)) return;
  const dirty = app.state.tabs.filter((t) => t.dirty);
  if (dirty.length === 0) return;
  event.preventDefault();
  const who = dirty.length === 1 ? `"${dirty[0].name}" has` : `${dirty.length} files have`;
  app.deps.askDiscard(`${who} unsaved changes. Quit without saving?`).then(
    (discard) => {
      if (discard) closeWindow(app);
    },
    // The question could not be asked: nothing is discarded, the window stays.
    (e) => app.showToast(`Quit failed — ${errorText(e)}`),
  );
}

/** File ▸ Quit: a close request of the page's own, asking exactly as closing the window does. */
export function quit(app: AppStore): void {
  if (!app.desktop) return;
  let kept = false;
  onCloseRequested(app, {
    preventDefault: () => {
      kept = true;
    },
    get defaultPrevented() {
      return kept;
    },
  });
  if (!kept) closeWindow(app);
}

/** The window goes for good (the program ends with it); no further close request asks. */
function closeWindow(app: AppStore): void {
  confirmed.add(app);
  loadWindow()
    .then((m) => m.getCurrentWindow().destroy())
    .catch((e) => {
      confirmed.delete(app);
      app.showToast(`Quit failed — ${errorText(e)}`);
    });
}
