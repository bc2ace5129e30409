// Measuring: the character widths of the editor's font (metrics.ts), the text area's width (the
// wrap width) and the layout made from them: lines, their starts and the wrap row table, reusing
// the row counts of unchanged lines.
import {
  type Dispatch,
  type MutableRefObject,
  type RefObject,
  type SetStateAction,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { type Layout, layoutAfterChange } from "./layout";
import { useTextMetrics } from "./metrics";
import { PAD_LEFT } from "./areaWindow";
import type { InputChange } from "./textWindow";

export interface EditorLayout {
  /** The measuring span (ten zeros in the text area's font). */
  measureRef: RefObject<HTMLSpanElement | null>;
  /** The text area's width, 0 until measured. */
  taWidth: number;
  setTaWidth: Dispatch<SetStateAction<number>>;
  charW: number;
  layout: Layout;
  /** The layout of the last render, for handlers. */
  layoutRef: MutableRefObject<Layout>;
  /** The column width of the last render, for handlers. */
  charWRef: MutableRefObject<number>;
}

export function useEditorLayout(args: {
  text: string;
  wrap: boolean;
  /** The change the text area's last input made (textWindow.ts): the layout is made again around it. */
  lastInput: MutableRefObject<InputChange | null>;
  /** The view's props of this render (told the lines after each change). */
  props: { onLines?: (lines: readonly string[]) => void };
}): EditorLayout {
  const { text, wrap, lastInput, props } = args;
  const measureRef = useRef<HTMLSpanElement>(null);
  const [taWidth, setTaWidth] = useState(0);

  const { charW, widths } = useTextMetrics(measureRef);
  // The wrap width in columns, fractional: wide characters take measured, uneven widths.
  const columns = wrap && taWidth > 0 ? Math.max(4, (taWidth - 2 * PAD_LEFT) / charW) : 0;

  // Lines, their starts and the wrap row table, reusing the row counts of unchanged lines.
  const prevLayout = useRef<{ layout: Layout; text: string } | undefined>(undefined);
  const layout = useMemo(() => {
    const l = layoutAfterChange(
      prevLayout.current?.layout,
      prevLayout.current?.text,
      text,
      columns,
      widths,
      lastInput.current,
    );
    prevLayout.current = { layout: l, text };
    return l;
  }, [text, columns, widths]);
  const layoutRef = useRef(layout);
  layoutRef.current = layout;
  const charWRef = useRef(charW);
  charWRef.current = charW;

  useLayoutEffect(() => props.onLines?.(layout.lines), [layout]);

  return { measureRef, taWidth, setTaWidth, charW, layout, layoutRef, charWRef };
}

/** The text area's width follows the scroller's size (and a change of wrapping); the view follows the scroll position. */
export function useAreaWidth(
  scrollRef: RefObject<HTMLDivElement | null>,
  setTaWidth: Dispatch<SetStateAction<number>>,
  handleScroll: () => void,
  wrap: boolean,
): void {
  useLayoutEffect(() => {
    const ta = scrollRef.current;
    if (!ta) return;
    const update = () => {
      setTaWidth(ta.clientWidth);
      handleScroll();
    };
    update();
    const ro = new ResizeObserver(update);
    ro.observe(ta);
    return () => ro.disconnect();
  }, [handleScroll, wrap]);
}
