// The window-level key handler: shortcuts that act whatever has the focus.

export interface KeyOps {
  doFormat(): void;
  openFind(withReplace: boolean): void;
  findNext(): void;
  findPrev(): void;
  doUndo(): void;
  doRedo(): void;
  explain(): void;
  startEdit(kind: "fix" | "edit"): void;
  openFile(): void;
  openFolder(): void;
  save(): void;
  saveAs(): void;
  newFile(): void;
  closeTab(): void;
  openGoto(): void;
  zoomBy(d: number): void;
  zoomReset(): void;
  switchTab(index: number): void;
  cycleTab(step: number): void;
  toggleWrap(): void;
  togglePalette(): void;
}

export interface KeyLike {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/**
 * The operation a key press runs, or null when it passes through. Rules are tried in order;
 * "Mod" is Meta or Ctrl.
 */
export function keyAction(e: KeyLike, ops: KeyOps): (() => void) | null {
  const mod = e.metaKey || e.ctrlKey;
  const key = e.key.toLowerCase();
  if (e.altKey && !e.metaKey && !e.ctrlKey && e.code === "KeyZ") return () => ops.toggleWrap();
  if (e.ctrlKey && !e.metaKey && e.key === "Tab") return () => ops.cycleTab(e.shiftKey ? -1 : 1);
  if (e.ctrlKey && !e.metaKey && e.code === "KeyG") return () => ops.openGoto();
  if (e.altKey && e.shiftKey && e.code === "KeyF") return () => ops.doFormat();
  if (!mod) return null;
  // Ctrl+Shift+K belongs to the editor (delete line).
  if (key === "k" && !e.shiftKey) return () => ops.togglePalette();
  if (!e.shiftKey && !e.altKey && e.key >= "1" && e.key <= "9" && e.key.length === 1) {
    const i = Number(e.key) - 1;
    return () => ops.switchTab(i);
  }
  if (e.key === "=" || e.key === "+") return () => ops.zoomBy(0.1);
  if (e.key === "-") return () => ops.zoomBy(-0.1);
  if (e.key === "0") return () => ops.zoomReset();
  if (e.code === "KeyF") return () => ops.openFind(e.altKey);
  if (e.code === "KeyG") return () => (e.shiftKey ? ops.findPrev() : ops.findNext());
  if (e.code === "KeyZ") return () => (e.shiftKey ? ops.doRedo() : ops.doUndo());
  if (e.code === "KeyY") return () => ops.doRedo();
  if (e.code === "KeyE") return () => (e.shiftKey ? ops.startEdit("fix") : ops.explain());
  if (e.code === "KeyI") return () => ops.startEdit("edit");
  if (key === "o") return () => (e.shiftKey ? ops.openFolder() : ops.openFile());
  if (key === "s") return () => (e.shiftKey ? ops.saveAs() : ops.save());
  if (key === "n") return () => ops.newFile();
  if (key === "w") return () => ops.closeTab();
  return null;
}
