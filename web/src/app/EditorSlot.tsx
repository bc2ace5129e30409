// The editor's place in the frame: the editor view over the active tab, wired to the editing
// session (store/editor-seam.ts) and to the frame's state.
import { useMemo } from "react";
import { EditorView } from "../editor/EditorView";
import { shownMarks } from "../analysis/analysis";
import { useApp, useAppState } from "../window/context";
import { editorSession, focusRequests, selectionRequests, setViewport, viewRequests } from "../store/editor-seam";
import { currentMatches } from "../find/find";
import { bubbleSuppressed } from "../window/state";
import { explain, startEdit } from "../assist/flows";
import { setEditorLines } from "./docLines";
import { editorMetrics } from "../model/settings";
import { useStore } from "../store/store";

export function EditorSlot() {
  const app = useApp();
  const tab = useAppState((s) => s.tabs.find((t) => t.id === s.activeId) ?? s.tabs[0]);
  const wrap = useAppState((s) => s.settings.wrap);
  const zoom = useAppState((s) => s.settings.zoom);
  const cursors = useAppState((s) => s.cursors);
  const suppressed = useAppState(bubbleSuppressed);
  const selPos = useStore(selectionRequests(app), (s) => s.req);
  const reveal = useStore(viewRequests(app), (s) => s.reveal);
  const scrollLine = useStore(viewRequests(app), (s) => s.scrollLine);
  const found = useAppState(() => currentMatches(app));
  const activeMatch = useAppState((s) => s.find.active);
  const focusN = useStore(focusRequests(app), (s) => s.n);
  const session = editorSession(app);
  const callbacks = useMemo(() => session.viewCallbacks(), [session]);
  const assist = useMemo(
    () => ({ explain: () => explain(app), fix: () => startEdit(app, "fix"), edit: () => startEdit(app, "edit") }),
    [app],
  );
  const diagnostics = shownMarks(tab);
  return (
    <EditorView
      text={tab.text}
      plan={tab.plan}
      lineH={editorMetrics(zoom).lineHeight}
      wrap={wrap}
      diagnostics={diagnostics}
      matches={found.matches}
      activeMatch={activeMatch}
      cursors={cursors}
      selPos={selPos}
      reveal={reveal}
      scrollLine={scrollLine}
      focusN={focusN}
      assistActions={assist}
      bubbleSuppressed={suppressed}
      readOnly={tab.readOnly !== null}
      onSelectionChange={(info) => app.setSelection(info)}
      onViewport={(vp) => setViewport(app, vp)}
      onLines={(lines) => setEditorLines(app, tab.id, lines)}
      {...callbacks}
    />
  );
}
