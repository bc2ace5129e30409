// What the editor's font really measures: the width of one column (the measuring span's ten
// zeros) and the widths of other characters, measured again whenever the font changes size (a
// zoom, a zoom stored in the settings that applies after the first frame, a late font).
import { useLayoutEffect, useMemo, useState, type RefObject } from "react";
import type { WidthModel } from "./layout";

interface Measured {
  charW: number;
  /** The CSS font of the measuring span: the text area's font. */
  font: string;
}

/** Widths of clusters in columns, measured on a canvas in the given font; cached per cluster. */
export function canvasWidths(font: string): WidthModel | undefined {
  const ctx = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
  if (!ctx) return undefined;
  ctx.font = font;
  const unit = ctx.measureText("0000000000").width / 10;
  if (!(unit > 0)) return undefined;
  const cache = new Map<string, number>();
  return {
    of(cluster) {
      let w = cache.get(cluster);
      if (w === undefined) {
        w = ctx.measureText(cluster).width / unit;
        cache.set(cluster, w);
      }
      return w;
    },
  };
}

export function useTextMetrics(measureRef: RefObject<HTMLElement | null>): {
  charW: number;
  widths: WidthModel | undefined;
} {
  const [m, setM] = useState<Measured>({ charW: 8, font: "" });
  useLayoutEffect(() => {
    const el = measureRef.current;
    if (!el) return;
    const measure = () => {
      const charW = el.getBoundingClientRect().width / 10;
      if (!(charW > 0)) return;
      const cs = getComputedStyle(el);
      const font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      setM((cur) => (cur.charW === charW && cur.font === font ? cur : { charW, font }));
    };
    measure();
    // The span changes size with its font, whatever changed the font.
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [measureRef]);
  const widths = useMemo(() => (m.font ? canvasWidths(m.font) : undefined), [m.font]);
  return { charW: m.charW, widths };
}
