// The Convert panel at the right of the editor: the conversions by group, run on the selection
// or the whole document, and the result to copy, open in a new tab or put in place.
import { useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useApp, useAppState } from "../../window/context";
import { PanelHead } from "../../ui/Modal";
import { ComboField } from "./ComboField";
import { convertGroups, type ConvertItem } from "../formats";
import { copyText } from "../../lib/clipboard";
import { scopeLabel } from "../../lib/scope";
import { useEscape } from "../../lib/escape";
import {
  convertSource,
  openResultInNewTab,
  replaceWithResult,
  runConversion,
  setConvertOpen,
  sourceIsThere,
  type ConvertSource,
} from "../flows";

interface Result {
  label: string;
  source: ConvertSource;
  status: "running" | "ok" | "error";
  text: string;
  error: string;
}

export function ConvertPanel() {
  const open = useAppState((s) => s.convertOpen);
  return open ? <ConvertPanelBody /> : null;
}

function ConvertPanelBody() {
  const app = useApp();
  const tab = useAppState((s) => s.tabs.find((t) => t.id === s.activeId) ?? s.tabs[0]);
  const selection = useAppState((s) => s.selection.text);
  const tabs = useAppState((s) => s.tabs);
  const input = useDeferredValue(selection !== "" ? selection : tab.text);
  const groups = useMemo(() => convertGroups(tab.language, input), [tab.language, input]);
  const [result, setResult] = useState<Result | null>(null);
  const run = useRef(0);
  useEscape(true, () => setConvertOpen(app, false));

  // A result belongs to the text it was computed from: once that text is replaced or edited (or
  // its tab closed), the result goes; Replace uses it up.
  const forget = () => {
    run.current++;
    setResult(null);
  };
  useEffect(() => {
    if (result && !sourceIsThere(app, result.source)) forget();
  }, [app, result, tabs]);

  const onPick = (item: ConvertItem) => {
    const n = ++run.current;
    const source = convertSource(app);
    setResult({ label: item.label, source, status: "running", text: "", error: "" });
    runConversion(app, item.id, source.input).then(
      (text) => n === run.current && setResult((r) => r && { ...r, status: "ok", text }),
      (e: unknown) =>
        n === run.current &&
        setResult((r) => r && { ...r, status: "error", text: "", error: e instanceof Error ? e.message : String(e) }),
    );
  };

  return (
    <aside className="convert-panel" aria-label="Convert">
      <PanelHead title="Convert" onClose={() => setConvertOpen(app, false)}>
        <span className="convert-scope">{scopeLabel(selection)}</span>
      </PanelHead>
      <div className="convert-body">
        {groups.map((g) => (
          <ComboField key={g.label} group={g} onPick={onPick} />
        ))}
        {result && (
          <div className="convert-result">
            <div className="convert-result-head">{result.label}</div>
            {result.status === "ok" && (
              <>
                <pre className="convert-preview">{result.text}</pre>
                <div className="convert-actions">
                  <button
                    className="btn"
                    onClick={() => void copyText(result.text).then(() => app.showToast("Copied"))}
                  >
                    Copy
                  </button>
                  <button className="btn" onClick={() => openResultInNewTab(app, result.text)}>
                    New tab
                  </button>
                  <button
                    className="btn primary"
                    onClick={() => {
                      replaceWithResult(app, result.source, result.text);
                      forget();
                    }}
                  >
                    Replace
                  </button>
                </div>
              </>
            )}
            {result.status === "error" && <div className="convert-error">{result.error}</div>}
          </div>
        )}
      </div>
    </aside>
  );
}
