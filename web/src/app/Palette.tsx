// The command palette: a dimming scrim, an input, the commands ranked by their fuzzy score, and
// a footer. Enter or a click runs the highlighted command (the palette closes first).
import { useEffect, useMemo, useRef, useState } from "react";
import { buildCommands, runChosen, type Command } from "./commands";
import { useApp, useAppState } from "../window/context";
import { closePalette } from "../palette/palette";
import { rankByTitle } from "../palette/score";

export function Palette() {
  const app = useApp();
  const state = useAppState((s) => s);
  const commands = useMemo(() => buildCommands(app, state), [app, state]);
  const [query, setQuery] = useState("");
  const [hi, setHi] = useState(0);
  const rows = useMemo(() => rankByTitle(query, commands), [query, commands]);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    list.current?.querySelector(".palette-row.hi")?.scrollIntoView({ block: "nearest" });
  }, [hi]);

  const close = () => closePalette(app);
  const choose = (c: Command | undefined) => {
    if (!c || !c.enabled) return;
    closePalette(app);
    runChosen(app, c);
  };

  return (
    <>
      <div className="palette-scrim" onMouseDown={close} />
      <div className="palette" role="dialog" aria-label="Commands">
        <div className="palette-input">
          <input
            autoFocus
            value={query}
            placeholder="Type a command…"
            spellCheck={false}
            onChange={(e) => {
              setQuery(e.currentTarget.value);
              setHi(0);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") {
                e.preventDefault();
                setHi((h) => Math.min(h + 1, rows.length - 1));
              } else if (e.key === "ArrowUp") {
                e.preventDefault();
                setHi((h) => Math.max(h - 1, 0));
              } else if (e.key === "Enter") {
                e.preventDefault();
                choose(rows[hi]);
              } else if (e.key === "Escape") {
                e.preventDefault();
                close();
              }
            }}
          />
          <span className="kbd">esc</span>
        </div>
        <div className="palette-list" role="listbox" ref={list}>
          {rows.length === 0 ? (
            <div className="palette-row empty">
              <span className="palette-cat">—</span>
              <span className="palette-title">No matching command</span>
            </div>
          ) : (
            rows.map((c, i) => (
              <div
                key={c.id}
                role="option"
                aria-selected={i === hi}
                aria-disabled={!c.enabled}
                data-command={c.id}
                className={["palette-row", i === hi ? "hi" : "", c.enabled ? "" : "disabled"].filter(Boolean).join(" ")}
                onMouseMove={() => i !== hi && setHi(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => choose(c)}
              >
                <span className="palette-cat">{c.category}</span>
                <span className="palette-title">{c.title}</span>
                {c.shortcut && <span className="kbd">{c.shortcut}</span>}
              </div>
            ))
          )}
        </div>
        <div className="palette-foot">
          <span>↑↓ navigate</span>
          <span>⏎ run</span>
          <span>esc close</span>
        </div>
      </div>
    </>
  );
}
