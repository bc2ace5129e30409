// The minimap beside the editor: a canvas with one bar per line of the document, the lines in
// view and the diagnostics; pressing or dragging on it asks for the line to scroll to. The bars
// change only with the lines, the size or the colours, so they are kept as a picture and the
// frequent redraws while scrolling only composite it with the view box and the marks.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Diagnostic } from "../lib/types";
import {
  DEFAULT_HEIGHT,
  DEFAULT_WIDTH,
  FALLBACK_COLORS,
  type Bars,
  type MinimapColors,
  type MinimapViewport,
  changedRows,
  minimapBars,
  paintBarsBand,
  paintMinimap,
  rowHeight,
  rowsBand,
  scrubLine,
} from "./geometry";
import "./minimap.css";

export interface MinimapProps {
  /** The text of each line. */
  rows: readonly string[];
  viewport: MinimapViewport | null;
  diagnostics: readonly Diagnostic[];
  /** Called with the line to put at the top of the editor while the user presses or drags. */
  onScrub: (line: number) => void;
  /** Changes when the theme may have changed the colours. */
  themeKey?: string;
}

/** The colours of the current theme, from the application's root element. */
function themeColors(): MinimapColors {
  const root = document.querySelector(".app") ?? document.body;
  const style = getComputedStyle(root);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    text: read("--mut", FALLBACK_COLORS.text),
    accent: read("--accent", FALLBACK_COLORS.accent),
    error: read("--err", FALLBACK_COLORS.error),
  };
}

interface BarsPicture {
  bars: Bars;
  /** The row texts the bars were made of. */
  rowTexts: readonly string[];
  color: string;
  width: number;
  height: number;
  canvas: HTMLCanvasElement;
}

export function Minimap({ rows: rowTexts, viewport, diagnostics, onScrub, themeKey }: MinimapProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [shown, setShown] = useState({ width: 0, height: 0 });
  const picture = useRef<BarsPicture | null>(null);
  const live = useRef({ viewport, rows: rowTexts.length, onScrub });
  live.current = { viewport, rows: rowTexts.length, onScrub };
  const stopDrag = useRef<(() => void) | null>(null);

  useLayoutEffect(() => {
    const canvas = canvasRef.current!;
    const measure = () => setShown({ width: canvas.clientWidth, height: canvas.clientHeight });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(canvas);
    return () => ro.disconnect();
  }, []);
  useEffect(() => () => stopDrag.current?.(), []);

  const width = shown.width || DEFAULT_WIDTH;
  const height = shown.height || DEFAULT_HEIGHT;
  const h = rowHeight(height, rowTexts.length);
  // Only the rows that changed since the last bars are measured again.
  const lastBars = useRef<{ bars: Bars; rowTexts: readonly string[] } | undefined>(undefined);
  const bars = useMemo(() => minimapBars(rowTexts, h, lastBars.current), [rowTexts, h]);
  lastBars.current = { bars, rowTexts };

  useLayoutEffect(() => {
    const canvas = canvasRef.current!;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const colors = themeColors();
    const pic = picture.current;
    if (!pic || pic.bars !== bars || pic.color !== colors.text || pic.width !== width || pic.height !== height) {
      // After an edit of a few lines only their band of the picture is painted again: a large
      // file has a bar for each of its many thousand lines.
      const lctx = pic?.canvas.getContext("2d");
      const change =
        pic && lctx && pic.color === colors.text && pic.width === width && pic.height === height
          ? changedRows(pic.rowTexts, rowTexts)
          : undefined;
      if (pic && lctx && change !== undefined && (change === null || change.end - change.first < rowTexts.length)) {
        if (change) {
          const band = rowsBand(change.first, change.end, h);
          paintBarsBand(lctx, bars, colors.text, width, band.top, band.bottom);
        }
        picture.current = { ...pic, bars, rowTexts };
      } else {
        const layer = pic?.canvas ?? document.createElement("canvas");
        layer.width = width;
        layer.height = height;
        const layerCtx = layer.getContext("2d");
        if (layerCtx) paintBarsBand(layerCtx, bars, colors.text, width, 0, height);
        picture.current = layerCtx ? { bars, rowTexts, color: colors.text, width, height, canvas: layer } : null;
      }
    }
    paintMinimap(
      ctx,
      { width, height, rows: rowTexts.length, viewport, diagnostics, bars, colors },
      picture.current?.canvas,
    );
  }, [bars, rowTexts, h, viewport, diagnostics, width, height, themeKey]);

  const onMouseDown = (e: React.MouseEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const canvas = e.currentTarget;
    const scrub = (clientY: number) => {
      const { viewport: vp, rows, onScrub: report } = live.current;
      report(scrubLine(clientY - canvas.getBoundingClientRect().top, canvas.height, rows, vp));
    };
    scrub(e.clientY);
    stopDrag.current?.();
    const onMove = (ev: MouseEvent) => scrub(ev.clientY);
    const stop = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", stop);
      stopDrag.current = null;
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", stop);
    stopDrag.current = stop;
  };

  return (
    <div className="minimap">
      <canvas ref={canvasRef} onMouseDown={onMouseDown} />
    </div>
  );
}
