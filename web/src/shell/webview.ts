// The shell's web-view interface (the current web view). Loaded on first use with import().
import type { DragDropEvent, Unlisten } from "./types";
import { shell } from "./core";
import { getCurrentWindow, type AppWindow } from "./window";

export interface AppWebview {
  /** The window that holds this web view. */
  readonly window: AppWindow;
  onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<Unlisten>;
}

export function getCurrentWebview(): AppWebview {
  return {
    window: getCurrentWindow(),
    onDragDropEvent: (handler) => {
      const s = shell();
      if (!s) return Promise.reject(new Error("the web-view interface needs the desktop shell"));
      return s.webview.onDragDrop(handler);
    },
  };
}
