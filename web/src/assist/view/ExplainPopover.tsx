// The explain popover at the bottom right: the answer streaming in, with stop, retry and copy.
import { useEffect, useLayoutEffect, useRef } from "react";
import { useApp, useAppState } from "../../window/context";
import { copyText } from "../../lib/clipboard";
import { closeExplain, explain, stopExplain } from "../flows";
import { Markdown } from "./Markdown";
import { useEscape } from "../../lib/escape";

export function ExplainPopover() {
  const app = useApp();
  const st = useAppState((s) => s.explain);
  const model = useAppState((s) => s.assist.model);
  const body = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);

  useEscape(st.open, () => closeExplain(app));
  useEffect(() => {
    if (st.open) atBottom.current = true;
  }, [st.open]);

  // While streaming, the body follows the text when it was at (or near) its bottom.
  useLayoutEffect(() => {
    const el = body.current;
    if (el && st.status === "streaming" && atBottom.current) el.scrollTop = el.scrollHeight;
  }, [st.text, st.status]);

  if (!st.open) return null;
  const streaming = st.status === "streaming";
  return (
    <div className="explain-popover" role="dialog" aria-label={st.title}>
      <div className="assist-head">
        <span className={`status-dot ${st.status}`} />
        <span className="assist-title">{st.title}</span>
        <span className="model-chip" title="Backend model">
          {model}
        </span>
        <span className="spacer" />
        {streaming && (
          <button className="btn small" title="Stop streaming" onClick={() => stopExplain(app)}>
            Stop
          </button>
        )}
        {st.status === "error" && (
          <button className="btn small" title="Retry" onClick={() => explain(app)}>
            Retry
          </button>
        )}
        <button
          className="btn small"
          title="Copy"
          disabled={st.text === ""}
          onClick={() => void copyText(st.text).then(() => app.showToast("Copied"))}
        >
          Copy
        </button>
        <button className="panel-close" title="Close (Esc)" aria-label="Close" onClick={() => closeExplain(app)}>
          ✕
        </button>
      </div>
      <div
        className="explain-body"
        ref={body}
        onScroll={(e) => {
          const el = e.currentTarget;
          atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 40;
        }}
      >
        {st.status === "error" ? (
          <pre className="assist-error">{st.text}</pre>
        ) : st.text !== "" ? (
          <Markdown text={st.text} streaming={streaming} />
        ) : (
          <div className="assist-thinking">Thinking…</div>
        )}
      </div>
    </div>
  );
}
