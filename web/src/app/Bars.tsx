// The tab strip, the options bar, the activity rail, the status bar and the toast.
import { useApp, useAppState } from "../window/context";
import { Icon } from "../ui/Icon";
import { READ_ONLY, encodingLabel, type Tab } from "../model/tab";
import { shortcutOf } from "./bindings";
import { tabKey } from "../lib/plan";
import { packOf } from "../model/langpacks";
import { useLineCount } from "./docLines";
import { formatDocument } from "../files/files";
import { toggleDock } from "../store/preferences";
import { setConvertOpen } from "../convert/flows";
import { setPackInstalled } from "../langpacks/flows";

function useActiveTab(): Tab {
  return useAppState((s) => s.tabs.find((t) => t.id === s.activeId) ?? s.tabs[0]);
}

/** What the tab strip shows of a tab: never its text, which the strip's handlers would hold. */
type TabLabel = Pick<Tab, "id" | "path" | "name" | "language" | "dirty" | "readOnly">;

const labelLists = new WeakMap<readonly Tab[], { labels: TabLabel[]; active: number }>();

/** The labels of a tab list and the active tab's id; the same list gives the same value. */
function tabLabels(tabs: readonly Tab[], activeId: number): { labels: TabLabel[]; active: number } {
  const active = (tabs.find((t) => t.id === activeId) ?? tabs[0]).id;
  const known = labelLists.get(tabs);
  if (known && known.active === active) return known;
  const labels = tabs.map(({ id, path, name, language, dirty, readOnly }) => ({
    id,
    path,
    name,
    language,
    dirty,
    readOnly,
  }));
  const value = { labels, active };
  labelLists.set(tabs, value);
  return value;
}

export function TabStrip() {
  const app = useApp();
  const { labels: tabs, active: activeId } = useAppState((s) => tabLabels(s.tabs, s.activeId));
  return (
    <div className="tabstrip" role="tablist">
      {tabs.map((t) => (
        <div
          key={t.id}
          role="tab"
          aria-selected={t.id === activeId}
          className={["tab", t.id === activeId ? "active" : "", t.dirty ? "dirty" : "", t.readOnly ? "read-only" : ""]
            .filter(Boolean)
            .join(" ")}
          title={t.readOnly ? `${t.path ?? t.name} — ${READ_ONLY[t.readOnly].label}` : (t.path ?? t.name)}
          data-tab-id={t.id}
          onClick={() => app.selectTab(t.id)}
        >
          <span className="lang-dot" data-language={t.language} />
          <span className="tab-name">{t.name}</span>
          {t.readOnly && <span className="tab-read-only">{READ_ONLY[t.readOnly].label}</span>}
          <span className="tab-end">
            {t.dirty && <span className="tab-dirty">●</span>}
            <button
              className="tab-close"
              aria-label={`Close ${t.name}`}
              onClick={(e) => {
                e.stopPropagation();
                void app.closeTab(t.id);
              }}
            >
              ✕
            </button>
          </span>
        </div>
      ))}
      <button className="tab-new" title={`New file (${shortcutOf("file.new")})`} onClick={() => app.newFile()}>
        +
      </button>
    </div>
  );
}

export function OptionsBar() {
  const app = useApp();
  const tab = useActiveTab();
  const convertOpen = useAppState((s) => s.convertOpen);
  const installed = useAppState((s) => s.settings.langpacks);
  const pack = packOf(tabKey(tab));
  // The page's own document, counted as the gutter counts it (a final "\n" ends in an empty line).
  const lines = useLineCount(app, tab);
  return (
    <div className="optionsbar">
      <span className="chip lang-chip">
        <b>{tab.language}</b>▾
      </span>
      {pack && !installed.includes(pack.id) && (
        <button
          className="opt-button add-pack"
          title={`Add the ${pack.name} language package`}
          onClick={() => setPackInstalled(app, pack.id, true)}
        >
          + Add {pack.name}
        </button>
      )}
      <span className="chip eol-chip">{tab.eol}</span>
      <span className="chip encoding-chip">{encodingLabel(tab)}</span>
      <span className="chip">Spaces: 2</span>
      <span className="spacer" />
      <button
        className={convertOpen ? "opt-button on" : "opt-button"}
        title="Convert"
        onClick={() => setConvertOpen(app, !convertOpen)}
      >
        <Icon name="convert" />
        Convert
      </button>
      <button className="opt-button" title={shortcutOf("format.document")} onClick={() => void formatDocument(app)}>
        Format
      </button>
      <span className="line-count">{lines} lines</span>
    </div>
  );
}

export function Rail() {
  const app = useApp();
  const dock = useAppState((s) => s.dock);
  const convertOpen = useAppState((s) => s.convertOpen);
  return (
    <div className="rail">
      <button
        className={dock === "files" ? "rail-button on" : "rail-button"}
        title="Files"
        onClick={() => toggleDock(app, "files")}
      >
        <Icon name="files" size={16} />
      </button>
      <button
        className={dock === "outline" ? "rail-button on" : "rail-button"}
        title="Outline"
        onClick={() => toggleDock(app, "outline")}
      >
        <Icon name="outline" size={16} />
      </button>
      <button className="rail-button" title="Search — coming soon">
        <Icon name="search" size={16} />
      </button>
      <button
        className={convertOpen ? "rail-button on" : "rail-button"}
        title="Convert"
        onClick={() => setConvertOpen(app, !convertOpen)}
      >
        <Icon name="convert" size={16} />
      </button>
      <button className="rail-button" title="History — coming soon">
        <Icon name="history" size={16} />
      </button>
      <span className="spacer" />
      <button className="rail-button" title="Settings — coming soon">
        <Icon name="settings" size={16} />
      </button>
    </div>
  );
}

export function StatusBar() {
  const tab = useActiveTab();
  const theme = useAppState((s) => s.settings.theme);
  return (
    <div className="statusbar">
      <span className="status-path">{tab.path ?? "unsaved"}</span>
      <span>{encodingLabel(tab)}</span>
      <span>{tab.eol}</span>
      {tab.readOnly ? (
        <span className="read-only">{READ_ONLY[tab.readOnly].label}</span>
      ) : tab.dirty ? (
        <span className="modified">● modified</span>
      ) : (
        <span>saved</span>
      )}
      <span className="spacer" />
      {tab.limited && <span className="status-limited">Large file — shown without colours</span>}
      <span className="status-language">{tab.language}</span>
      <span className="theme-id">{theme}</span>
    </div>
  );
}

export function Toast() {
  const toast = useAppState((s) => s.toast);
  if (toast === null) return null;
  return (
    <div className="toast" role="status">
      {toast}
    </div>
  );
}
