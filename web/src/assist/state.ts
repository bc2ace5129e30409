// What the assistant's panels show.

export type ExplainStatus = "streaming" | "done" | "error";

export interface ExplainState {
  open: boolean;
  title: string;
  status: ExplainStatus;
  text: string;
}

export const CLOSED_EXPLAIN: ExplainState = { open: false, title: "", status: "streaming", text: "" };

export type EditKind = "fix" | "edit";
export type EditPhase = "prompt" | "streaming" | "diff" | "error";

export interface AssistEditState {
  kind: EditKind;
  phase: EditPhase;
  instruction: string;
  scopeLabel: string;
  original: string;
  stream: string;
  proposed: string;
  error: string;
}

export const KIND_TITLES: Record<EditKind, string> = { fix: "Fix", edit: "Edit" };
