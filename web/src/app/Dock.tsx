// The dock beside the rail and its resizer. The Files panel lists the open tabs until a folder
// is open, then the folder's tree.
import { useRef } from "react";
import { OutlinePanel } from "../outline/OutlinePanel";
import { useApp, useAppState } from "../window/context";
import { FileTree } from "../files/view/FileTree";
import { dragDockWidth } from "../model/settings";
import { openFolder } from "../files/files";
import { jumpToLine } from "../find/find";
import { setDockWidth } from "../store/preferences";

export function Dock() {
  const app = useApp();
  const dock = useAppState((s) => s.dock);
  const tabs = useAppState((s) => s.tabs);
  const activeId = useAppState((s) => s.activeId);
  const root = useAppState((s) => s.rootFolder);
  if (dock === null) return null;
  return (
    <div className="dock">
      {dock === "files" ? (
        <>
          <div className="dock-head">
            <span>Files</span>
            <span className="spacer" />
            {app.desktop && (
              <button className="opt-button" title="Open Folder" onClick={() => void openFolder(app)}>
                Open Folder
              </button>
            )}
          </div>
          <div className="dock-body">
            {root !== null ? (
              <FileTree root={root} />
            ) : (
              <>
                <div className="dock-subhead">Open tabs</div>
                {tabs.map((t) => (
                  <div
                    key={t.id}
                    className={t.id === activeId ? "dock-row active" : "dock-row"}
                    onClick={() => app.selectTab(t.id)}
                  >
                    <span className="dot" />
                    <span>{t.name}</span>
                    {t.dirty && <span className="badge">●</span>}
                  </div>
                ))}
                {!app.desktop && <div className="dock-note">Open a folder in the app.</div>}
              </>
            )}
          </div>
        </>
      ) : (
        <ActiveOutline />
      )}
      <DockResizer />
    </div>
  );
}

/** The outline of the active tab; computed only while the dock shows it. */
function ActiveOutline() {
  const app = useApp();
  const text = useAppState(() => app.activeTab().text);
  const language = useAppState(() => app.activeTab().language);
  return <OutlinePanel text={text} language={language} onJump={(line) => jumpToLine(app, line)} />;
}

function DockResizer() {
  const app = useApp();
  const drag = useRef<{ x: number; width: number; pointer: number } | null>(null);
  return (
    <div
      className="dock-resizer"
      title="Drag to resize"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = { x: e.clientX, width: app.state.settings.dockWidth, pointer: e.pointerId };
        document.documentElement.classList.add("resizing");
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || d.pointer !== e.pointerId) return;
        setDockWidth(app, dragDockWidth(d.width, e.clientX - d.x));
      }}
      onPointerUp={(e) => {
        if (!drag.current || drag.current.pointer !== e.pointerId) return;
        drag.current = null;
        document.documentElement.classList.remove("resizing");
      }}
      onLostPointerCapture={() => {
        drag.current = null;
        document.documentElement.classList.remove("resizing");
      }}
    />
  );
}
