// The page the editor benchmark drives (scripts/bench-editor.mjs): one editor, or a bare text
// area holding the same text, over a generated document.
import { useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { EditorView } from "../src/editor/EditorView";
import { useStandaloneEditor } from "../src/editor/session";
import { PlainPlan as plainPlan, fitPlan } from "../src/lib/plan";
import type { RenderPlan, StyleRole } from "../src/lib/types";

declare global {
  interface Window {
    __bench: {
      setText(text: string, withPlan: boolean): void;
      setWrap(on: boolean): void;
      setCursorsEvery(lines: number, count: number): void;
      /** The JSON text of the back end's analyze answer for the editor's current text. */
      answerText(): string;
      /** An analyze answer arriving as the shell hands it over: the plan fitted, given to the view. */
      deliver(answer: { plan: RenderPlan }): void;
      text(): string;
    };
  }
}

const params = new URLSearchParams(location.search);
const bare = params.get("mode") === "bare";

function Bare() {
  const ref = useRef<HTMLTextAreaElement>(null);
  const wrap = params.get("wrap") === "1";
  window.__bench = {
    setText: (t) => {
      ref.current!.value = t;
    },
    setWrap() {},
    setCursorsEvery() {},
    answerText: () => "",
    deliver() {},
    text: () => ref.current!.value,
  };
  return (
    <textarea
      ref={ref}
      className="bare"
      spellCheck={false}
      wrap={wrap ? "soft" : "off"}
      style={{ flex: 1, font: "13px/21px monospace", padding: "8px 14px", border: 0, background: "transparent", color: "#d6deee", resize: "none", tabSize: 4 }}
    />
  );
}

function Editor() {
  const ed = useStandaloneEditor({ id: 1, name: "bench.ts", text: "" });
  const [plan, setPlan] = useState<RenderPlan>(() => plainPlan(""));
  const [wrap, setWrap] = useState(false);
  window.__bench = {
    setText: (t, withPlan) => {
      ed.setTab((x) => ({ ...x, text: t }));
      setPlan(withPlan ? highlightPlan(t) : plainPlan(""));
    },
    setWrap,
    setCursorsEvery: (lines, count) => {
      const starts: number[] = [];
      let off = 0;
      const text = ed.tab.text;
      for (let i = 0; starts.length < count && off <= text.length; i++) {
        if (i % lines === 0) starts.push(off + 4);
        const nl = text.indexOf("\n", off);
        if (nl === -1) break;
        off = nl + 1;
      }
      ed.session.collapse();
      ed.session.altClick(starts[1], starts[0]);
      for (const p of starts.slice(2)) ed.session.altClick(p, 0);
    },
    answerText: () => {
      // The back end's plan has no row after a final line break.
      const t = ed.tab.text;
      const plan = backendPlan(t.endsWith("\n") ? t.slice(0, -1) : t);
      return JSON.stringify({ plan, diagnostics: [] });
    },
    deliver: (answer) => setPlan(fitPlan(answer.plan, ed.tab.text)),
    text: () => ed.tab.text,
  };
  return (
    <EditorView
      text={ed.tab.text}
      plan={plan}
      wrap={wrap}
      cursors={ed.cursors}
      selPos={ed.selPos}
      onSelectionChange={ed.setSelection}
      {...ed.session.viewCallbacks()}
    />
  );
}

const TOKEN = /(\/\/.*$)|("(?:[^"\\]|\\.)*")|(\b\d+\b)|(\b(?:const|let|return|export|function)\b)|(\b\w+(?=\())|([(){}[\];,.=+\-*/<>])/g;
const ROLE: StyleRole[] = ["comment", "string", "number", "keyword", "function", "punctuation"];

/** A plan cut as the back end's highlighter cuts generated code: about ten spans a line. */
function backendPlan(text: string): RenderPlan {
  const lines = text.split("\n");
  return {
    total_lines: lines.length,
    rows: lines.map((line, i) => {
      const spans: { text: string; role: StyleRole }[] = [];
      let at = 0;
      for (const m of line.matchAll(TOKEN)) {
        if (m.index > at) spans.push({ text: line.slice(at, m.index), role: "plain" });
        const k = m.slice(1).findIndex((g) => g !== undefined);
        spans.push({ text: m[0], role: ROLE[k] });
        at = m.index + m[0].length;
      }
      if (at < line.length || spans.length === 0) spans.push({ text: line.slice(at), role: "plain" });
      return { line: i, spans };
    }),
  };
}

/** A plan with a few roles per line, like a highlighter's. */
function highlightPlan(text: string): RenderPlan {
  const lines = text.split("\n");
  return {
    total_lines: lines.length,
    rows: lines.map((line, i) => {
      const m = /^(\s*)(\w+)(.*)$/.exec(line);
      const spans = m
        ? [
            { text: m[1], role: "plain" as StyleRole },
            { text: m[2], role: "keyword" as StyleRole },
            { text: m[3], role: "string" as StyleRole },
          ].filter((s) => s.text !== "")
        : [{ text: line, role: "plain" as StyleRole }];
      return { line: i, spans: spans.length ? spans : [{ text: "", role: "plain" as StyleRole }] };
    }),
  };
}

createRoot(document.getElementById("root")!).render(bare ? <Bare /> : <Editor />);
