// The minimap of the active tab, wired to the editor's lines, viewport and scroll requests.
import { useCallback } from "react";
import { Minimap } from "../minimap/Minimap";
import { useApp, useAppState } from "../window/context";
import { shownMarks } from "../analysis/analysis";
import { scrollToLine, viewRequests } from "../store/editor-seam";
import { useShownLines } from "./docLines";
import { useStore } from "../store/store";

export function MinimapSlot() {
  const app = useApp();
  const tab = useAppState((s) => s.tabs.find((t) => t.id === s.activeId) ?? s.tabs[0]);
  const theme = useAppState((s) => s.settings.theme);
  const viewport = useStore(viewRequests(app), (s) => s.viewport);
  const diagnostics = shownMarks(tab);
  // The document's lines (the plan holds rows near the view only).
  const lines = useShownLines(app, tab.id);
  const onScrub = useCallback((line: number) => scrollToLine(app, line), [app]);
  return <Minimap rows={lines} viewport={viewport} diagnostics={diagnostics} onScrub={onScrub} themeKey={theme} />;
}
