// The assistant's edit panel at the bottom centre: the instruction, the answer streaming in,
// then the line diff of the proposal, applied on request.
import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useApp, useAppState } from "../../window/context";
import { lineDiff } from "../../diff/lineDiff";
import { shortcutLabel } from "../../lib/shortcut";
import { applyEdit, closeEdit, requestEdit, setInstruction, stopEdit } from "../flows";
import { KIND_TITLES, type AssistEditState } from "../state";
import { stripFences } from "../text";
import { useEscape } from "../../lib/escape";

export function AssistEditPanel() {
  const st = useAppState((s) => s.assistEdit);
  return st ? <EditPanelBody st={st} /> : null;
}

function EditPanelBody({ st }: { st: AssistEditState }) {
  const app = useApp();
  const model = useAppState((s) => s.assist.model);
  const diff = useMemo(
    () => (st.phase === "diff" ? lineDiff(st.original, st.proposed) : null),
    [st.phase, st.original, st.proposed],
  );
  const prompt = useRef<HTMLTextAreaElement>(null);
  const streamBox = useRef<HTMLPreElement>(null);

  useEscape(true, () => closeEdit(app));

  useEffect(() => {
    if (st.phase === "prompt") prompt.current?.focus();
  }, [st.phase]);

  useLayoutEffect(() => {
    const el = streamBox.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [st.stream]);

  const dot = st.phase === "streaming" ? "streaming" : st.phase === "error" ? "error" : "done";
  const submit = () => {
    if (st.instruction.trim() !== "") requestEdit(app, st.instruction);
  };
  return (
    <div className="assist-edit" role="dialog" aria-label={`${KIND_TITLES[st.kind]} · ${st.scopeLabel}`}>
      <div className="assist-head">
        <span className={`status-dot ${dot}`} />
        <span className="assist-title">
          {KIND_TITLES[st.kind]} · {st.scopeLabel}
        </span>
        <span className="model-chip" title="Backend model">
          {model}
        </span>
        {diff && !diff.tooBig && (
          <>
            <span className="diff-count add">+{diff.add}</span>
            <span className="diff-count del">−{diff.del}</span>
          </>
        )}
        <span className="spacer" />
        {st.phase === "streaming" && (
          <button className="btn small" title="Stop streaming" onClick={() => stopEdit(app)}>
            Stop
          </button>
        )}
        {(st.phase === "diff" || st.phase === "error") && (
          <button className="btn small" title="Regenerate" onClick={() => requestEdit(app, st.instruction)}>
            Retry
          </button>
        )}
        <button className="panel-close" title="Close (Esc)" aria-label="Close" onClick={() => closeEdit(app)}>
          ✕
        </button>
      </div>
      {st.phase === "prompt" && (
        <div className="assist-prompt">
          <textarea
            ref={prompt}
            className="field"
            rows={2}
            spellCheck={false}
            placeholder="Describe the change — e.g. “add JSDoc and handle the empty case”"
            value={st.instruction}
            onChange={(e) => setInstruction(app, e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter" || e.nativeEvent.isComposing || (e.shiftKey && !e.metaKey && !e.ctrlKey)) return;
              e.preventDefault();
              submit();
            }}
          />
          <div className="assist-prompt-foot">
            <span className="hint">Enter to generate · Shift+Enter for newline</span>
            <button className="btn primary" disabled={st.instruction.trim() === ""} onClick={submit}>
              Generate
            </button>
          </div>
        </div>
      )}
      {st.phase === "streaming" && (
        <pre className="assist-stream" ref={streamBox}>
          {stripFences(st.stream)}
          <span className="stream-caret">▍</span>
        </pre>
      )}
      {st.phase === "error" && <pre className="assist-error">{st.error}</pre>}
      {diff && (
        <>
          <div className="assist-diff">
            {diff.tooBig ? (
              <div className="diff-large">
                Large change ({diff.del} lines → {diff.add} lines). Apply to replace, then use Undo (
                {shortcutLabel("⌘Z")}) if needed.
              </div>
            ) : (
              diff.rows.map((r, i) => (
                <div key={i} className={`diff-row ${r.type}`}>
                  <span className="diff-mark">{r.type === "add" ? "+" : r.type === "del" ? "−" : " "}</span>
                  <span className="diff-text">{r.text === "" ? " " : r.text}</span>
                </div>
              ))
            )}
          </div>
          <div className="modal-foot">
            <button className="btn" onClick={() => closeEdit(app)}>
              Discard
            </button>
            <button className="btn primary" onClick={() => applyEdit(app)}>
              Apply
            </button>
          </div>
        </>
      )}
    </div>
  );
}
