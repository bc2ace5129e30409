// The find bar floating at the top right of the editor: query, three toggles, the counter,
// previous / next / close, and the optional replace row. It holds no state of its own.
import { useLayoutEffect, useRef } from "react";
import type { KeyboardEvent } from "react";
import { shortcutLabel } from "../lib/shortcut";
import { type FindOptions, counterText } from "./search";
import "./find.css";

export interface FindBarProps {
  query: string;
  setQuery: (q: string) => void;
  replace: string;
  setReplace: (r: string) => void;
  showReplace: boolean;
  toggleReplace: () => void;
  opts: FindOptions;
  setOpts: (o: FindOptions) => void;
  count: number;
  active: number;
  error: string | null;
  onNext: () => void;
  onPrev: () => void;
  onReplaceOne: () => void;
  onReplaceAll: () => void;
  onClose: () => void;
}

const TOGGLES: { key: keyof FindOptions; label: string; title: string }[] = [
  { key: "caseSensitive", label: "Aa", title: "Match case" },
  { key: "wholeWord", label: "ab", title: "Whole word" },
  { key: "regex", label: ".*", title: "Regular expression" },
];

export function FindBar(p: FindBarProps) {
  const queryRef = useRef<HTMLInputElement>(null);
  // Built when the bar opens: the query field takes the focus with its text selected.
  useLayoutEffect(() => {
    queryRef.current?.focus();
    queryRef.current?.select();
  }, []);

  const onQueryKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (e.shiftKey) p.onPrev();
      else p.onNext();
    } else if (e.key === "Escape") {
      e.preventDefault();
      p.onClose();
    }
  };
  const none = p.count === 0;

  return (
    <div className="findbar">
      <button
        type="button"
        className="find-expand"
        title={p.showReplace ? "Hide replace" : "Show replace"}
        onClick={p.toggleReplace}
      >
        {p.showReplace ? "▾" : "▸"}
      </button>
      <div className="find-rows">
        <div className="find-row">
          <input
            ref={queryRef}
            className={p.error ? "find-input err" : "find-input"}
            placeholder="Find"
            spellCheck={false}
            value={p.query}
            onChange={(e) => p.setQuery(e.target.value)}
            onKeyDown={onQueryKey}
          />
          {TOGGLES.map((t) => (
            <button
              key={t.key}
              type="button"
              className={p.opts[t.key] ? "ftg on" : "ftg"}
              title={t.title}
              aria-pressed={p.opts[t.key]}
              onClick={() => p.setOpts({ ...p.opts, [t.key]: !p.opts[t.key] })}
            >
              {t.label}
            </button>
          ))}
          <span className="find-count">{counterText(p.query, p.count, p.active, p.error)}</span>
          <button
            type="button"
            className="find-nav"
            title={`Previous (${shortcutLabel("⇧⏎")})`}
            disabled={none}
            onClick={p.onPrev}
          >
            ↑
          </button>
          <button type="button" className="find-nav" title="Next (⏎)" disabled={none} onClick={p.onNext}>
            ↓
          </button>
          <button type="button" className="find-nav" title="Close (Esc)" onClick={p.onClose}>
            ✕
          </button>
        </div>
        {p.showReplace && (
          <div className="find-row">
            <input
              className="find-input"
              placeholder="Replace"
              spellCheck={false}
              value={p.replace}
              onChange={(e) => p.setReplace(e.target.value)}
            />
            <button type="button" className="find-repl" title="Replace" disabled={none} onClick={p.onReplaceOne}>
              Replace
            </button>
            <button type="button" className="find-repl" title="Replace all" disabled={none} onClick={p.onReplaceAll}>
              All
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
