// The code editor on screen: a real text area with transparent text over drawn layers (find
// matches, multi-cursor marks, diagnostics, highlighted text) and a gutter of line numbers. Only
// the rows near the visible part are drawn in any layer, and the text area holds only a window of
// lines around the viewport (textWindow.ts, areaWindow.ts): the web view lays a text area's whole
// text out on every key. A scroller as tall as the whole document carries the text area at the window's
// place; the layers follow the scroller's position by transform.
//
// The view is put together here from its parts, each a hook of its own: measuring
// (useEditorLayout.ts), scrolling and the text window (useScrolling.ts), the text area's value
// and the frame's requests (useViewRequests.ts), the selection bubble (SelectionBubble.tsx), the
// text area's events (useAreaEvents.ts) and pointer gestures (usePointer.ts); the layers are
// drawn by layers.tsx. The hooks are called in this order on purpose: their layout effects, and
// their effects, run in the order they are declared.
import { useMemo, useRef } from "react";
import "./editor.css";
import { cursorSegments, groupDiagnostics, matchSegments, renderWindow, sortCursors } from "./layout";
import { SelectionBubble, useSelectionBubble } from "./SelectionBubble";
import type { ComposedDoc, InputChange } from "./textWindow";
import type { EditorViewProps } from "./viewTypes";
import { useAreaWidth, useEditorLayout } from "./useEditorLayout";
import { usePositions, useScrolling } from "./useScrolling";
import { useViewRequests } from "./useViewRequests";
import { useAreaEvents } from "./useAreaEvents";
import { usePointer } from "./usePointer";
import { DiagnosticLayer, Gutter, HighlightLayer, type LayerFrame, SegmentLayer } from "./layers";

export function EditorView(props: EditorViewProps) {
  const { text, plan, lineH = 21, wrap = false, diagnostics, matches, activeMatch = 0, cursors } = props;
  const taRef = useRef<HTMLTextAreaElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const composing = useRef(false);
  const buttonDown = useRef(false);
  const propsRef = useRef(props);
  propsRef.current = props;
  // The change the text area's last input made, and how its document was made (textWindow.ts).
  const lastInput = useRef<InputChange | null>(null);
  const composed = useRef<ComposedDoc | null>(null);
  const placeBubbleRef = useRef<() => void>(() => {});

  // ---- measuring: character widths, the text area's width, the layout ---------------------------

  const { measureRef, taWidth, setTaWidth, charW, layout, layoutRef, charWRef } = useEditorLayout({
    text,
    wrap,
    lastInput,
    props,
  });
  const diagGroups = useMemo(
    () => (diagnostics && diagnostics.length ? groupDiagnostics(diagnostics) : null),
    [diagnostics],
  );
  const sortedCursors = useMemo(() => (cursors.length ? sortCursors(cursors) : null), [cursors]);

  // ---- scrolling and the text window ------------------------------------------------------------

  const { win, gutterRef, layerRef, handleScroll, onScrollEvent, area } = useScrolling({
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    charWRef,
    layout,
    lineH,
    buttonDown,
    composing,
    composed,
    lastInput,
    placeBubbleRef,
  });
  useAreaWidth(scrollRef, setTaWidth, handleScroll, wrap);
  const { revealOffset, farFromView, offsetAtPoint, pointAtOffset } = usePositions({
    scrollRef,
    layoutRef,
    lineH,
    charW,
    handleScroll,
  });

  // ---- the text area's value and the frame's requests ----------------------------------------------

  useViewRequests({
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    composing,
    lastInput,
    area,
    revealOffset,
    handleScroll,
    props,
    lineH,
    activeMatch,
  });

  // ---- the selection bubble --------------------------------------------------------------------

  const bubble = useSelectionBubble({
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    docSel: area.docSel,
    syncFromArea: area.syncFromArea,
    buttonDown,
    text,
    charW,
    lineH,
    suppressed: !!props.bubbleSuppressed,
    multi: cursors.length > 0,
  });
  placeBubbleRef.current = bubble.place;

  // ---- events of the text area, pointer gestures -----------------------------------------------

  const { reportSelection, onInput } = useAreaEvents({
    taRef,
    layoutRef,
    propsRef,
    buttonDown,
    composing,
    lastInput,
    placeBubbleRef,
    area,
    revealOffset,
    farFromView,
  });
  const { drop, tail, onMouseDown, onMouseUp } = usePointer({
    taRef,
    scrollRef,
    layoutRef,
    propsRef,
    buttonDown,
    placeBubbleRef,
    hideBubble: bubble.hide,
    area,
    offsetAtPoint,
    pointAtOffset,
    reportSelection,
  });

  // ---- drawing ---------------------------------------------------------------------------------

  const lines = layout.lines;
  const w = renderWindow(layout, win.first, win.count);
  const windowLines: number[] = [];
  for (let i = w.firstLine; i <= w.lastLine; i++) windowLines.push(i);
  const frame: LayerFrame = {
    lines,
    windowLines,
    first: w.firstLine,
    above: w.rowsAbove * lineH,
    innerStyle: wrap && taWidth > 0 ? { width: taWidth } : undefined,
    lastIndex: lines.length - 1,
    layerRef,
  };

  const multi = cursors.length > 0;
  const rowStyle = { ["--ed-lh" as string]: `${lineH}px` };

  return (
    <div className="ed-row" style={rowStyle}>
      <Gutter
        frame={frame}
        layout={layout}
        lineH={lineH}
        rowsBelow={w.rowsBelow}
        errors={diagGroups}
        gutterRef={gutterRef}
      />
      <div className={wrap ? "ed-main wrap" : "ed-main"}>
        {matches && matches.length > 0 && (
          <SegmentLayer
            cls="ed-match"
            frame={frame}
            segsOf={(i) => matchSegments(lines[i], layout.starts[i], matches, activeMatch)}
          />
        )}
        {sortedCursors && (
          <SegmentLayer
            cls="ed-cursors"
            frame={frame}
            segsOf={(i) => cursorSegments(lines[i], layout.starts[i], sortedCursors)}
          />
        )}
        {tail && (
          <SegmentLayer
            cls="ed-cursors ed-tail"
            frame={frame}
            segsOf={(i) => cursorSegments(lines[i], layout.starts[i], tail)}
          />
        )}
        {diagGroups && <DiagnosticLayer frame={frame} groups={diagGroups} />}
        <HighlightLayer frame={frame} plan={plan} />
        <div className="ed-scroll" ref={scrollRef} onScroll={onScrollEvent}>
          <textarea
            ref={taRef}
            className={multi ? "ed-text ed-ta editor multi" : "ed-text ed-ta editor"}
            aria-label="Editor"
            wrap={wrap ? "soft" : "off"}
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            autoComplete="off"
            readOnly={props.readOnly}
            onInput={onInput}
            onMouseDown={onMouseDown}
            onMouseUp={onMouseUp}
          />
        </div>
        <span className="ed-text ed-measure" ref={measureRef} aria-hidden="true">
          0000000000
        </span>
        {drop && <div className="drop-caret" style={{ left: drop.x, top: drop.y, height: lineH }} />}
        <SelectionBubble at={bubble.at} actions={props.assistActions} />
      </div>
    </div>
  );
}
