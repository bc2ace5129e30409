// The shell's dialog interface: open, save and message dialogs.
import type { MessageDialogOptions, OpenDialogOptions, SaveDialogOptions } from "./types";
import { shell } from "./core";

function dialogs() {
  const s = shell();
  if (!s) throw new Error("dialogs need the desktop shell");
  return s.dialog;
}

export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return dialogs().open(options);
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return dialogs().save(options);
}

export function message(options: MessageDialogOptions): Promise<string | null> {
  return dialogs().message(options);
}
