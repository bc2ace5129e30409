// What the editor view takes and tells: its props, the viewport it reports and the selection it
// tells of. Types only, over the model's own (no React): the editing session and the frame name
// them without reaching into the view.
import type { Diagnostic, RenderPlan, SelectionInfo } from "../lib/types";
import type { MatchRange } from "./layout";
import type { Selection } from "./selection";
import type { AreaEdit, InputChange } from "./textWindow";

export type { SelectionInfo };

/**
 * The document behind the text area (which holds only a window of it), for tests and tools:
 * found on the text area element as `editorDocument`.
 */
export interface EditorDocumentAccess {
  state(): {
    text: string;
    start: number;
    end: number;
    /** Document offset and line of the text area's first character. */
    windowStart: number;
    windowLine: number;
  };
  /** Selects start..end of the document and shows the end. */
  select(start: number, end: number): void;
}

export interface Viewport {
  first: number;
  visible: number;
}

/** The assistant's actions offered over a selection (the selection bubble). */
export interface AssistActions {
  explain: () => void;
  fix: () => void;
  edit: () => void;
}

export interface EditorViewProps {
  text: string;
  plan: RenderPlan;
  lineH?: number;
  wrap?: boolean;
  diagnostics?: readonly Diagnostic[];
  matches?: readonly MatchRange[];
  activeMatch?: number;
  cursors: readonly Selection[];
  reveal?: { line: number; n: number };
  selPos?: { start: number; end: number; n: number };
  /** A change of this number gives the text area the focus (its selection stays). */
  focusN?: number;
  scrollLine?: { line: number; n: number };
  assistActions?: AssistActions;
  bubbleSuppressed?: boolean;
  /** The text cannot be changed here: the text area takes no input (keys still reach onKeyDown). */
  readOnly?: boolean;
  /** An edit in the text area; `told` is its change when the view could tell it without reading the texts. */
  onChange: (text: string, caret: number, told?: InputChange | null) => void;
  /**
   * A key in the text area; start..end is the document selection. `area` gives the text area's
   * window (from which a multi-cursor edit inside it is made) when it holds the document's text
   * there; it is asked only when there are multiple cursors.
   */
  onKeyDown?: (ev: KeyboardEvent, start: number, end: number, area: () => AreaEdit | null) => void;
  onAltClick?: (offset: number, remembered: number) => void;
  onCollapse?: () => void;
  onTextDrag?: (start: number, end: number, drop: number, copy: boolean) => void;
  onSelectionChange?: (info: SelectionInfo) => void;
  onViewport?: (vp: Viewport) => void;
  /** The document's lines after each change (an array that later edits may change in place). */
  onLines?: (lines: readonly string[]) => void;
}
