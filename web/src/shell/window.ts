// The shell's window interface (the current window). Loaded on first use with import().
import type { CloseRequestEvent, DragDropEvent, ShellWindow, Unlisten } from "./types";
import { shell } from "./core";

export interface AppWindow {
  onCloseRequested(handler: (event: CloseRequestEvent) => void): Promise<Unlisten>;
  onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<Unlisten>;
  destroy(): Promise<void>;
}

function shellWindow(): ShellWindow {
  const s = shell();
  if (!s) throw new Error("the window interface needs the desktop shell");
  return s.window;
}

export function getCurrentWindow(): AppWindow {
  return {
    onCloseRequested: (handler) => shellWindow().onCloseRequested(handler),
    onDragDropEvent: (handler) => shellWindow().onDragDrop(handler),
    destroy: () => shellWindow().destroy(),
  };
}
