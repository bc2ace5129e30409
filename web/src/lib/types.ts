// Records that cross the boundary to the back end.
import type { CharColumn, Utf16Column } from "./columns";

export type StyleRole =
  "plain" | "keyword" | "type" | "function" | "string" | "number" | "comment" | "attribute" | "punctuation";

export interface Span {
  text: string;
  role: StyleRole;
}

export interface Row {
  line: number;
  spans: Span[];
}

/**
 * The styled rows of a text. `total_lines` counts the document's lines; `rows` holds one row per
 * line in line order, or, in a windowed plan, only the rows of its window (each row names its
 * line).
 */
export interface RenderPlan {
  total_lines: number;
  rows: Row[];
}

/**
 * Lines [first, first + count) of a document, counted from 0 as the gutter counts them ("\n"-
 * separated lines): the rows a view shows plus a margin, as the page asks the back end for them.
 */
export interface LineWindow {
  first: number;
  count: number;
}

export type Severity = "error" | "warning";

/** A finding as the back end sends it: line from 0, columns in characters of the line. */
export interface BackendDiagnostic {
  line: number;
  start_col: CharColumn;
  end_col: CharColumn;
  severity: Severity;
  message: string;
}

/** A finding as the page keeps and draws it: columns in UTF-16 code units of the line. */
export interface Diagnostic {
  line: number;
  start_col: Utf16Column;
  end_col: Utf16Column;
  severity: Severity;
  message: string;
}

/** Why a file opened read-only: not valid UTF-8, or (with a NUL byte in its first 8 KiB) binary. */
export type ReadOnlyReason = "notUtf8" | "binary";

/**
 * The answer of read_file. `plan` holds the rows of the first screen only (lines [0, 200) at
 * most; `total_lines` counts the whole text), and no rows when `limited`.
 */
export interface Opened {
  path: string;
  text: string;
  /** Writing the text back with its eol gives the file's bytes (absent: true). */
  exact?: boolean;
  /** Why the file must not be written over (absent: null). */
  readOnly?: ReadOnlyReason | null;
  language: string;
  eol: string;
  encoding: string;
  plan: RenderPlan;
  /** The text is past the colour limit (16 MiB of UTF-8): no colours and no syntax marks. */
  limited: boolean;
}

/**
 * write_file's answer: null when written; when the file changed on disk since the back end read
 * or wrote it, nothing was written and `stamp` names its state now (passed back as `overwrite`
 * once the user agreed to write over it).
 */
export type WriteResult = null | { changedOnDisk: true; stamp: string };

/**
 * The answer of analyze as the back end sends it. Asked with a window, `plan.rows` holds only
 * the rows of that window (clamped to the text); without one, every row. `generation` grows with
 * each analysis of the tab that the back end ran: analyze_rows names the text it highlights by
 * it. `limited`: the text is past the colour limit, so the rows are plain (none for a window) and
 * there are no syntax diagnostics.
 */
export interface BackendAnalysis {
  plan: RenderPlan;
  diagnostics: BackendDiagnostic[];
  generation: number;
  limited: boolean;
  /**
   * Set when asked with `since` and the back end still had that generation's tree: `plan.rows`
   * then holds only the rows of the window whose colours may differ from that generation's; every
   * other row of the window is as that generation's (on the line it moved to).
   */
  since?: number;
}

/** An analysis as the page takes it from the bridge: the findings' columns are the page's. */
export interface Analysis extends Omit<BackendAnalysis, "diagnostics"> {
  diagnostics: Diagnostic[];
}

/**
 * A text the back end holds: the one tab `id`'s analysis `generation` analysed (not limited).
 * ext_diagnostics and style_diags take it as {path, id, generation} in place of {path, text}, so
 * that a long text crosses over once a pause; they reject the call when the back end no longer
 * holds that text (another analysis of the tab came since, the tab was dropped, its language has
 * no grammar), and the caller sends the text itself.
 */
export interface AnalysedText {
  id: number;
  generation: number;
}

/** The answer of analyze_rows: rows of a window of the text of one generation of a tab. */
export interface PlanRows {
  total_lines: number;
  rows: Row[];
  generation: number;
}

export interface CoreInfo {
  version: string;
  language: string;
  eol: string;
  encoding: string;
  plan: RenderPlan;
}

export interface FormatResult {
  text: string;
  formatter: string;
  changed: boolean;
}

export interface FixLintsResult {
  text: string;
  applied: number;
  syntaxErrorLine: number | null;
}

export interface DirEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

export interface AssistConfig {
  base_url: string;
  model: string;
  api_key: string;
  temperature: number;
}

export type AssistEvent =
  { type: "delta"; text: string } | { type: "done"; text: string } | { type: "error"; message: string };

/** A selection in offsets of the text; head is the end that moves. */
export interface Selection {
  anchor: number;
  head: number;
}

/** The selected text and its offsets, as the editor reports it. */
export interface SelectionInfo {
  text: string;
  start: number;
  end: number;
}
