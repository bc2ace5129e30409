// The root of the front end: owns the controller and lays out the window.
import { useEffect, useState, type CSSProperties } from "react";
import { flushSync } from "react-dom";
import { AppController, defaultDeps } from "./controller";
import { AppContext, useApp, useAppState } from "../window/context";
import { Dock } from "./Dock";
import { EditorSlot } from "./EditorSlot";
import { FindBarSlot, GoToLineSlot } from "./FindSlots";
import { keyOperation } from "./commands";
import { Palette } from "./Palette";
import { MenuBar } from "./MenuBar";
import { MinimapSlot } from "./MinimapSlot";
import { OptionsBar, Rail, StatusBar, TabStrip, Toast } from "./Bars";
import { editorMetrics, type Settings } from "../model/settings";
import { ConvertPanel } from "../convert/view/ConvertPanel";
import { Panels } from "./Panels";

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
  const paletteOpen = useAppState((s) => s.paletteOpen);

  // The window-level key handler: it sees a key after the editor's own handler. The frame is
  // drawn before the key press ends, so that an input the operation opens (the palette, the find
  // bar, the go-to-line box) has the focus for the very next key, however soon it comes.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const run = keyOperation(app, e);
      if (!run) return;
      e.preventDefault();
      flushSync(run);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [app]);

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
        <ConvertPanel />
      </div>
      <StatusBar />
      <Panels />
      <GoToLineSlot />
      {paletteOpen && <Palette />}
      <Toast />
    </div>
  );
}
