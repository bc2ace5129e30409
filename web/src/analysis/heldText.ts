// The text the back end holds for each tab, so that a pause sends the change since then instead of
// the whole text: the generation of the tab's last analysis (the back end keeps the text it
// analysed) and one replacement covering every change the editor told since that text was sent.
// Whatever breaks that chain (a change not told, a text set another way, another language, an
// answer that did not come) makes the next analysis send the whole text.
import type { AnalyzeEdit } from "../bridge/backend";
import type { InputChange } from "../editor/textWindow";
import { type Replacement, coalesce, editOf } from "../lib/replacement";

interface Held {
  /** The tab key the text was sent under: another language starts afresh. */
  key: string;
  /** The number of the send, so that only its own answer sets the generation. */
  sent: number;
  /** The generation of the sent text, once its analysis answered. */
  generation: number | null;
  /** The tab's text the told changes lead to. */
  text: string;
  /** The changes since the sent text; null when there were none. */
  since: Replacement | null;
  /** A change was not told: the back end's text cannot be brought up to date. */
  broken: boolean;
}

const NO_CHANGE: Replacement = { from: 0, to: 0, end: 0 };

export class HeldTexts {
  readonly #tabs = new Map<number, Held>();
  #sends = 0;

  /** A tab's text went from `before` to `after`; `told` is the change, when an input told it. */
  changed(id: number, before: string, after: string, told?: InputChange | null): void {
    const h = this.#tabs.get(id);
    if (!h || h.broken) return;
    if (!told || h.text !== before || told.before !== before || told.after !== after) {
      h.broken = true;
      return;
    }
    const r: Replacement = { from: told.from, to: told.oldEnd, end: told.newEnd };
    h.since = h.since ? coalesce(h.since, r) : r;
    h.text = after;
  }

  /**
   * `text` of the tab is about to be analysed under `key`: the edit to send in place of it when the
   * back end holds a text the told changes lead from to `text` (else the text is sent), and the
   * number of this send for `answered`.
   */
  send(id: number, key: string, text: string): { edit: AnalyzeEdit | undefined; sent: number } {
    const h = this.#tabs.get(id);
    const edit =
      h && !h.broken && h.key === key && h.generation !== null && h.text === text
        ? { base: h.generation, ...editOf(h.since ?? NO_CHANGE, text) }
        : undefined;
    const sent = ++this.#sends;
    this.#tabs.set(id, { key, sent, generation: null, text, since: null, broken: false });
    return { edit, sent };
  }

  /** The answer to send `sent`: the generation the back end holds its text as, or null when none. */
  answered(id: number, sent: number, generation: number | null): void {
    const h = this.#tabs.get(id);
    if (h && h.sent === sent) h.generation = generation;
  }

  /** The back end holds no text of the tab (it was not sent, or the tab is gone). */
  forget(id: number): void {
    this.#tabs.delete(id);
  }
}
