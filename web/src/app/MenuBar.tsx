// The top bar: brand, the six menus, the active tab's name, the palette button and the theme
// choice.
import { useEffect, useMemo, useRef, useState } from "react";
import { buildCommands, CATEGORIES, runChosen, type Category } from "./commands";
import { useApp, useAppState } from "../window/context";
import { Icon } from "../ui/Icon";
import { shortcutOf } from "./bindings";
import { ThemeTable, themeGroups } from "../ui/themes";
import { useEscape } from "../lib/escape";
import { togglePalette } from "../palette/palette";
import { setTheme } from "../store/preferences";

/**
 * The window's native popup (WebKitGTK) reads option-group labels as Pango markup: an unescaped
 * "&" breaks the header. Option texts are read as plain text and need nothing.
 */
export function escapeMarkup(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export function MenuBar() {
  const app = useApp();
  const state = useAppState((s) => s);
  const commands = useMemo(() => buildCommands(app, state), [app, state]);
  const [open, setOpen] = useState<Category | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const tab = state.tabs.find((t) => t.id === state.activeId) ?? state.tabs[0];
  const theme = state.settings.theme;
  const known = ThemeTable.some((t) => t.id === theme);

  useEscape(open !== null, () => setOpen(null));
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (!bar.current?.contains(e.target as Node)) setOpen(null);
    };
    window.addEventListener("mousedown", close);
    return () => window.removeEventListener("mousedown", close);
  }, [open]);

  return (
    <div className="menubar" ref={bar}>
      <div className="brand">
        <span className="brand-mark">{"{}"}</span>
        <span>Vorpane</span>
      </div>
      {CATEGORIES.map((cat) => (
        <div key={cat} className={open === cat ? "menu open" : "menu"}>
          <button className="menu-name" onClick={() => setOpen(open === cat ? null : cat)}>
            {cat}
          </button>
          {open === cat && (
            <div className="menu-list" role="menu">
              {commands
                .filter((c) => c.category === cat)
                .map((c) => (
                  <button
                    key={c.id}
                    className="menu-item"
                    role="menuitem"
                    data-command={c.id}
                    disabled={!c.enabled}
                    onClick={() => {
                      if (!c.enabled) return;
                      setOpen(null);
                      runChosen(app, c);
                    }}
                  >
                    <span>{c.title}</span>
                    {c.shortcut && <span className="shortcut">{c.shortcut}</span>}
                  </button>
                ))}
            </div>
          )}
        </div>
      ))}
      <span className="active-name">
        {tab.name}
        {tab.dirty && <span className="dirty-dot" title="Unsaved changes" />}
      </span>
      <span className="spacer" />
      <button className="palette-button" onClick={() => togglePalette(app)}>
        <Icon name="search" />
        <span>Commands…</span>
        <span className="kbd">{shortcutOf("palette.toggle")}</span>
      </button>
      <select
        className="theme-select"
        title="Theme"
        value={known ? theme : ""}
        onChange={(e) => setTheme(app, e.currentTarget.value)}
      >
        {!known && <option value="" hidden />}
        {themeGroups().map((g) => (
          <optgroup key={g.category} label={app.desktop ? escapeMarkup(g.category) : g.category}>
            {g.themes.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name}
              </option>
            ))}
          </optgroup>
        ))}
      </select>
    </div>
  );
}
