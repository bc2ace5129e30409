// What the assistant's panels show, and the assistant's part of the window's state.
import { KEYS, readSetting, type KeyValueStore } from "../model/settings";
import { parseStoredAssist, type AssistSettings } from "./config";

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

/** The assistant's part of the window's state. */
export interface AssistSlice {
  /** The assistant settings (the API key is kept apart, per server). */
  assist: AssistSettings;
  assistSettingsOpen: boolean;
  explain: ExplainState;
  /** The assistant's edit panel; null while closed. */
  assistEdit: AssistEditState | null;
}

/** The slice at start-up: the stored settings, every panel closed. */
export function initialAssist(storage: KeyValueStore | null): AssistSlice {
  return {
    assist: parseStoredAssist(readSetting(storage, KEYS.assist)).settings,
    assistSettingsOpen: false,
    explain: CLOSED_EXPLAIN,
    assistEdit: null,
  };
}
