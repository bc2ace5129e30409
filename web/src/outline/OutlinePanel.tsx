// The dock's outline page: the symbols of the active tab; a click reveals a symbol's line.
import { useMemo } from "react";
import { kindGlyph, outlineOf } from "./outline";
import "./outline.css";

export interface OutlinePanelProps {
  text: string;
  language: string;
  onJump: (line: number) => void;
}

export function OutlinePanel({ text, language, onJump }: OutlinePanelProps) {
  const items = useMemo(() => outlineOf(text, language), [text, language]);
  return (
    <>
      <div className="dock-head">
        <span>Outline</span>
      </div>
      <div className="dock-body">
        {items.length === 0 ? (
          <div className="dock-empty">No symbols.</div>
        ) : (
          items.map((item, i) => (
            <div key={i} className="trow" onClick={() => onJump(item.line)}>
              <span className="tw kind" data-kind={item.kind}>
                {kindGlyph(item.kind)}
              </span>
              <span className="trow-name">{item.name}</span>
              <span className="kindtag">{item.kind}</span>
            </div>
          ))
        )}
      </div>
    </>
  );
}
