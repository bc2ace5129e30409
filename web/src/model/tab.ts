// The record of one open document, and what follows from it: whether it is modified, and why a
// tab may be read-only.
import type { EditKind } from "../editor/session";
import type { Diagnostic, ReadOnlyReason, RenderPlan } from "../lib/types";

export interface Tab {
  /** From one counter for the page, starting at 1, never reused; also the back end's tab id. */
  id: number;
  /** The file's path; null for a tab never saved. */
  path: string | null;
  name: string;
  /** The text with "\n" line endings. */
  text: string;
  /**
   * The text as last opened or saved (its baseline; "" for a new tab): the tab is modified
   * exactly when its text differs from it, and a save of a text equal to it writes nothing.
   */
  baseline: string;
  plan: RenderPlan;
  /** Language display name as the back end gives it. */
  language: string;
  eol: string;
  encoding: string;
  /** The text differs from the baseline (see `isModified`). */
  dirty: boolean;
  /** The text is past the colour limit: shown without colours and without syntax marks. */
  limited?: boolean;
  /**
   * Why the tab's text is not the file's and must never be written over it (a file that is not
   * UTF-8); null for an editable tab. Typing does not change such a tab; Save As to another
   * path writes the text as shown.
   */
  readOnly: ReadOnlyReason | null;
  diagnostics?: Diagnostic[];
  styleDiags?: Diagnostic[];
}

/**
 * Texts up to this many UTF-16 units are compared with their baseline after typing that leaves
 * their length as it was; longer ones only after undo, redo and commands (typing must not read a
 * whole large document on every key).
 */
export const SMALL_TEXT = 1 << 16;

/**
 * Whether a tab holding `text` after a change of the given kind differs from its baseline. The
 * lengths are compared first; the contents only when the lengths match and the change could have
 * brought the text back: undo, redo, a command, or typing in a small text.
 */
export function isModified(baseline: string, text: string, change: EditKind): boolean {
  if (text.length !== baseline.length) return true;
  if (change === "typing" && text.length > SMALL_TEXT) return true;
  return text !== baseline;
}

interface ReadOnlyWords {
  /** The tab's and the status bar's mark. */
  label: string;
  /** The encoding chip. */
  encoding: string;
  /** "{name} {is}": why, in a sentence. */
  is: string;
}

export const READ_ONLY: Record<ReadOnlyReason, ReadOnlyWords> = {
  notUtf8: { label: "Not UTF-8 — read-only", encoding: "Not UTF-8", is: "is not UTF-8" },
  binary: { label: "Binary — read-only", encoding: "Binary", is: "is a binary file" },
};

/** The encoding a tab's chip and status bar show. */
export const encodingLabel = (tab: Pick<Tab, "encoding" | "readOnly">): string =>
  tab.readOnly === null ? tab.encoding : READ_ONLY[tab.readOnly].encoding;

/** The toast for an edit of a read-only tab. */
export const editRefusal = (tab: Pick<Tab, "name" | "readOnly">): string =>
  tab.readOnly === null ? "" : `${READ_ONLY[tab.readOnly].label}: ${tab.name} cannot be changed`;

/** The toast for Save of a read-only tab. */
export const saveRefusal = (tab: Pick<Tab, "name" | "readOnly">): string =>
  tab.readOnly === null
    ? ""
    : `Not saved — ${tab.name} ${READ_ONLY[tab.readOnly].is} and opened read-only; Save As can write the text as shown to a new file`;
