// The command palette's part of the window's state and its opening and closing.
import type { AppStore, CoreState } from "../store/appStore";
import { focusEditor } from "../store/editor-seam";

export interface PaletteSlice {
  paletteOpen: boolean;
}

export const INITIAL_PALETTE: PaletteSlice = { paletteOpen: false };

type App = AppStore<CoreState & PaletteSlice>;

/** Opens the palette (not over a dialog), or closes it when open. */
export function togglePalette(app: App): void {
  if (app.state.paletteOpen) closePalette(app);
  else if (!app.dialogOpen()) app.store.set({ paletteOpen: true });
}

/** Closes the palette; the editor gets the focus back. */
export function closePalette(app: App): void {
  app.store.set({ paletteOpen: false });
  focusEditor(app);
}
