// The drawn layers under the editor's text area (find matches, multi-cursor marks, diagnostics,
// highlighted text) and its gutter of line numbers. Each draws only the lines of the render
// window, after a spacer as tall as the rows above it; the scrolling hook moves the layers with
// the scroller by transform (useScrolling.ts), through the ref each layer's inner box is given.
import { memo } from "react";
import type { CSSProperties, ReactNode, RefObject } from "react";
import type { RenderPlan } from "../lib/types";
import { type Layout, type Range, type Segment, diagnosticSegments } from "./layout";
import { rowAt, rowText } from "./planWindow";

const ROLE_CLASS: Record<string, string> = {
  plain: "r-plain",
  keyword: "r-kw",
  type: "r-type",
  function: "r-fn",
  string: "r-str",
  number: "r-num",
  comment: "r-cmt",
  attribute: "r-attr",
  punctuation: "r-punc",
};
const roleClass = (role: string): string => ROLE_CLASS[role] ?? "r-plain";

// ---- lines of the layers ---------------------------------------------------------------------

const HighlightLine = memo(function HighlightLine(props: {
  text: string;
  spans: readonly { text: string; role: string }[] | null;
  last: boolean;
}) {
  const nl = props.last ? null : "\n";
  if (!props.spans) {
    return (
      <>
        <span className="r-plain">{props.text}</span>
        {nl}
      </>
    );
  }
  return (
    <>
      {props.spans.map((s, i) => (
        <span key={i} className={roleClass(s.role)}>
          {s.text}
        </span>
      ))}
      {nl}
    </>
  );
});

function drawSegments(segs: Segment[], last: boolean, markTag: "span" | "mark"): ReactNode {
  return (
    <>
      {segs.map((s, i) =>
        s.cls === "" ? (
          <span key={i}>{s.text}</span>
        ) : markTag === "mark" && s.cls !== "mc-caret" ? (
          <mark key={i} className={s.cls}>
            {s.text}
          </mark>
        ) : (
          <span key={i} className={s.cls}>
            {s.text}
          </span>
        ),
      )}
      {last ? null : "\n"}
    </>
  );
}

const DiagnosticLine = memo(function DiagnosticLine(props: {
  text: string;
  ranges: readonly Range[] | undefined;
  last: boolean;
}) {
  return drawSegments(
    props.ranges ? diagnosticSegments(props.text, props.ranges) : [{ text: props.text, cls: "" }],
    props.last,
    "span",
  );
});

const SegmentLine = memo(
  function SegmentLine(props: { segs: Segment[]; last: boolean; sig: string }) {
    return drawSegments(props.segs, props.last, "mark");
  },
  (a, b) => a.sig === b.sig && a.last === b.last,
);

const GutterLine = memo(function GutterLine(props: { n: number; err: boolean; height: number }) {
  return (
    <div className={props.err ? "ed-ln ed-ln-err" : "ed-ln"} style={{ height: props.height }}>
      {props.n}
    </div>
  );
});

const segSig = (segs: Segment[]): string => segs.map((s) => s.cls + ":" + s.text.length + ":" + s.text).join("\u0000");

// ---- the layers --------------------------------------------------------------------------------

/** What every layer draws from: the render window's lines and where they stand. */
export interface LayerFrame {
  /** The document's lines. */
  lines: readonly string[];
  /** The lines of the render window, in order. */
  windowLines: readonly number[];
  /** The render window's first line. */
  first: number;
  /** The height of the rows above the render window, in pixels. */
  above: number;
  /** The layers' width when lines wrap (the text area's). */
  innerStyle: CSSProperties | undefined;
  lastIndex: number;
  /** Keeps the live layers' inner boxes for the scroll transform. */
  layerRef: (el: HTMLDivElement | null) => void;
}

function Layer({ cls, frame, children }: { cls: string; frame: LayerFrame; children: ReactNode }) {
  return (
    <div className={`ed-text ed-layer ${cls}`} aria-hidden="true">
      <div className="ed-layer-inner" style={frame.innerStyle} ref={frame.layerRef} data-first={frame.first}>
        <div style={{ height: frame.above }} />
        {children}
      </div>
    </div>
  );
}

/** A layer of marked segments per line (find matches, multi-cursor marks). */
export function SegmentLayer({
  cls,
  frame,
  segsOf,
}: {
  cls: string;
  frame: LayerFrame;
  segsOf: (i: number) => Segment[];
}) {
  return (
    <Layer cls={cls} frame={frame}>
      {frame.windowLines.map((i) => {
        const segs = segsOf(i);
        return <SegmentLine key={i} segs={segs} sig={segSig(segs)} last={i === frame.lastIndex} />;
      })}
    </Layer>
  );
}

/** The diagnostics' underlines, by line. */
export function DiagnosticLayer({
  frame,
  groups,
}: {
  frame: LayerFrame;
  groups: ReadonlyMap<number, readonly Range[]>;
}) {
  return (
    <Layer cls="ed-diag" frame={frame}>
      {frame.windowLines.map((i) => (
        <DiagnosticLine key={i} text={frame.lines[i]} ranges={groups.get(i)} last={i === frame.lastIndex} />
      ))}
    </Layer>
  );
}

/** The highlighted text. */
export function HighlightLayer({ frame, plan }: { frame: LayerFrame; plan: RenderPlan }) {
  return (
    <Layer cls="ed-hl" frame={frame}>
      {frame.windowLines.map((i) => {
        // The plan holds rows of the lines around the view; a row is used only while it holds the line's text.
        const row = rowAt(plan, i);
        const spans = row && rowText(row) === frame.lines[i] ? row.spans : null;
        return <HighlightLine key={i} text={frame.lines[i]} spans={spans} last={i === frame.lastIndex} />;
      })}
    </Layer>
  );
}

/** The line numbers of the render window (a wrapped line's number is as tall as its rows). */
export function Gutter(props: {
  frame: LayerFrame;
  layout: Layout;
  lineH: number;
  /** Rows below the render window. */
  rowsBelow: number;
  errors: ReadonlyMap<number, unknown> | null;
  gutterRef: RefObject<HTMLDivElement | null>;
}) {
  const { frame, layout, lineH, errors } = props;
  const rowsOf = (i: number) => (layout.rows ? layout.rows[i + 1] - layout.rows[i] : 1);
  return (
    <div className="ed-gutter" aria-hidden="true">
      <div className="ed-gutter-inner" ref={props.gutterRef}>
        <div style={{ height: frame.above }} />
        {frame.windowLines.map((i) => (
          <GutterLine key={i} n={i + 1} err={!!errors?.has(i)} height={rowsOf(i) * lineH} />
        ))}
        <div style={{ height: props.rowsBelow * lineH }} />
      </div>
    </div>
  );
}
