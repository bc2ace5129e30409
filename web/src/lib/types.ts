// Records that cross the boundary to the back end.

export type StyleRole =
  | "plain"
  | "keyword"
  | "type"
  | "function"
  | "string"
  | "number"
  | "comment"
  | "attribute"
  | "punctuation";

export interface Span {
  text: string;
  role: StyleRole;
}

export interface Row {
  line: number;
  spans: Span[];
}

export interface RenderPlan {
  total_lines: number;
  rows: Row[];
}

export type Severity = "error" | "warning";

export interface Diagnostic {
  line: number;
  start_col: number;
  end_col: number;
  severity: Severity;
  message: string;
}

export interface Opened {
  path: string;
  text: string;
  language: string;
  eol: string;
  encoding: string;
  plan: RenderPlan;
}

export interface Analysis {
  plan: RenderPlan;
  diagnostics: Diagnostic[];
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
  | { type: "delta"; text: string }
  | { type: "done"; text: string }
  | { type: "error"; message: string };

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
