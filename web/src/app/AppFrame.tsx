// The root of the front end: owns the controller and lays out the window.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { AppController, defaultDeps } from "./controller";
import { AppContext, useApp, useAppState } from "./context";
import { Dock } from "./Dock";
import { EditorSlot } from "./EditorSlot";
import { FindBarSlot, GoToLineSlot } from "./FindSlots";
import { keyAction, type KeyOps } from "./keys";
import { MenuBar } from "./MenuBar";
import { MinimapSlot } from "./MinimapSlot";
import { OptionsBar, Rail, StatusBar, TabStrip, Toast } from "./Bars";
import { editorMetrics, type Settings } from "./settings";

/** Theme and editor metrics on the root element. */
function applyToDocument(s: Settings): void {
  const root = document.documentElement;
  root.setAttribute("data-theme", s.theme);
  const m = editorMetrics(s.zoom);
  root.style.setProperty("--ed-fs", `${m.fontSize}px`);
  root.style.setProperty("--ed-lh", `${m.lineHeight}px`);
}

export function AppFrame({ controller }: { controller?: AppController }) {
  const [app] = useState(() => controller ?? new AppController({ ...defaultDeps(), applyToDocument }));
  useEffect(() => app.start(), [app]);
  return (
    <AppContext.Provider value={app}>
      <Frame />
    </AppContext.Provider>
  );
}

function Frame() {
  const app = useApp();
  const dockWidth = useAppState((s) => s.settings.dockWidth);
  const ops = useRef<KeyOps | null>(null);
  ops.current = {
    doFormat: () => void app.format(),
    openFind: (r) => app.openFind(r),
    findNext: () => app.findNext(),
    findPrev: () => app.findPrev(),
    doUndo: () => app.doUndo(),
    doRedo: () => app.doRedo(),
    explain: () => app.explain(),
    startEdit: (k) => app.startEdit(k),
    openFile: () => app.openFile(),
    openFolder: () => app.openFolder(),
    save: () => app.save(),
    saveAs: () => app.saveAs(),
    newFile: () => app.newFile(),
    closeTab: () => void app.closeTab(),
    openGoto: () => app.openGoto(),
    zoomBy: (d) => app.zoomBy(d),
    zoomReset: () => app.zoomReset(),
    switchTab: (i) => app.switchTab(i),
    cycleTab: (s) => app.cycleTab(s),
    toggleWrap: () => app.toggleWrap(),
    togglePalette: () => app.togglePalette(),
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const run = ops.current && keyAction(e, ops.current);
      if (!run) return;
      e.preventDefault();
      run();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="app">
      <MenuBar />
      <TabStrip />
      <OptionsBar />
      <div className="main" style={{ "--dock-w": `${dockWidth}px` } as CSSProperties}>
        <Rail />
        <Dock />
        <div className="editor-area">
          <div className="editor-stack">
            <EditorSlot />
            <FindBarSlot />
          </div>
          <MinimapSlot />
        </div>
      </div>
      <StatusBar />
      <GoToLineSlot />
      <Toast />
    </div>
  );
}
