// The page the editor benchmark drives (scripts/bench-editor.mjs): one editor, or a bare text
// area holding the same text, over a generated document.
import { useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { EditorView } from "../src/editor/EditorView";
import type { Viewport } from "../src/editor/viewTypes";
import { FindBar } from "../src/find/FindBar";
import { NO_OPTIONS, findMatches } from "../src/find/search";
import { Minimap } from "../src/minimap/Minimap";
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
      /** Opens the find bar with a query (editor with ?find=1). */
      setFind(query: string): number;
      /** Sets the viewport `times` times, each drawn at once; the time of each (with ?minimap=1). */
      redrawMinimap(times: number): number[];
    };
  }
}

const params = new URLSearchParams(location.search);
const bare = params.get("mode") === "bare";
const withFind = params.get("find") === "1";
const withMinimap = params.get("minimap") === "1";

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
    setFind: () => 0,
    redrawMinimap: () => [],
  };
  return (
    <textarea
      ref={ref}
      className="bare"
      spellCheck={false}
      wrap={wrap ? "soft" : "off"}
      style={{
        flex: 1,
        font: "13px/21px monospace",
        padding: "8px 14px",
        border: 0,
        background: "transparent",
        color: "#d6deee",
        resize: "none",
        tabSize: 4,
      }}
    />
  );
}

function Editor() {
  const ed = useStandaloneEditor({ id: 1, name: "bench.ts", text: "" });
  const [plan, setPlan] = useState<RenderPlan>(() => plainPlan(""));
  const [wrap, setWrap] = useState(false);
  const [query, setQuery] = useState("");
  const [viewport, setViewport] = useState<Viewport | null>(null);
  const [scrollLine, setScrollLine] = useState({ line: 0, n: 0 });
  const found = useMemo(() => findMatches(ed.tab.text, query, NO_OPTIONS), [ed.tab.text, query]);
  window.__bench = {
    setText: (t, withPlan) => {
      ed.setTab((x) => ({ ...x, text: t }));
      setPlan(withPlan ? highlightPlan(t) : plainPlan(""));
    },
    setWrap,
    setFind: (q) => {
      flushSync(() => setQuery(q));
      return findMatches(ed.tab.text, q, NO_OPTIONS).matches.length;
    },
    redrawMinimap: (times) => {
      const out: number[] = [];
      const lines = ed.tab.text.split("\n").length;
      for (let i = 0; i < times; i++) {
        const t0 = performance.now();
        flushSync(() => setViewport({ first: Math.floor((i * lines) / times), visible: 38 }));
        out.push(performance.now() - t0);
      }
      return out;
    },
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
    <>
      <div style={{ position: "relative", flex: 1, minWidth: 0, display: "flex" }}>
        <EditorView
          text={ed.tab.text}
          plan={plan}
          wrap={wrap}
          matches={found.matches}
          cursors={ed.cursors}
          selPos={ed.selPos}
          scrollLine={scrollLine}
          onSelectionChange={ed.setSelection}
          onViewport={withMinimap ? setViewport : undefined}
          {...ed.session.viewCallbacks()}
        />
        {withFind && (
          <FindBar
            query={query}
            setQuery={setQuery}
            replace=""
            setReplace={() => {}}
            showReplace={false}
            toggleReplace={() => {}}
            opts={NO_OPTIONS}
            setOpts={() => {}}
            count={found.matches.length}
            active={0}
            error={found.error}
            onNext={() => {}}
            onPrev={() => {}}
            onReplaceOne={() => {}}
            onReplaceAll={() => {}}
            onClose={() => {}}
          />
        )}
      </div>
      {withMinimap && (
        <div style={{ display: "flex" }}>
          <Minimap
            plan={plan}
            viewport={viewport}
            diagnostics={[]}
            onScrub={(line) => setScrollLine((s) => ({ line, n: s.n + 1 }))}
          />
        </div>
      )}
    </>
  );
}

const TOKEN =
  /(\/\/.*$)|("(?:[^"\\]|\\.)*")|(\b\d+\b)|(\b(?:const|let|return|export|function)\b)|(\b\w+(?=\())|([(){}[\];,.=+\-*/<>])/g;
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
