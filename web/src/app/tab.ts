// The record of one open document.
import type { Diagnostic, RenderPlan } from "../lib/types";

export interface Tab {
  /** From one counter for the page, starting at 1, never reused; also the back end's tab id. */
  id: number;
  /** The file's path; null for a tab never saved. */
  path: string | null;
  name: string;
  /** The text with "\n" line endings. */
  text: string;
  plan: RenderPlan;
  /** Language display name as the back end gives it. */
  language: string;
  eol: string;
  encoding: string;
  dirty: boolean;
  /** The text is past the colour limit: shown without colours and without syntax marks. */
  limited?: boolean;
  diagnostics?: Diagnostic[];
  styleDiags?: Diagnostic[];
}
