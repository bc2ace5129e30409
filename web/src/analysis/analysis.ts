// Analysis while typing: the active tab's render plan and marks kept up to date without flooding
// the back end. A first stage 140 ms after the last change asks for the plan of the lines around
// the view (and the syntax errors); a second stage 400 ms after that asks for the slower outside
// diagnostics and style marks, naming the text the first stage sent once its analysis answered (a
// long text crosses over once a pause). TypeScript and JavaScript get their marks from the checker
// instead.
// Answers of older requests are dropped by sequence number, per stage. The rows a tab holds, and
// those asked for as the view moves, are plans.ts's.
import * as backend from "../bridge/backend";
import { tsLanguageOf, type TsLanguageId } from "../check/language";
import { PlainPlan, tabKey } from "../lib/plan";
import type { AnalysedText, Analysis, Diagnostic } from "../lib/types";
import { isInstalled, packOf } from "../model/langpacks";
import { COLOUR_LIMIT_UNITS, type TabPlans } from "./plans";
import { afterNextFrame } from "../lib/frame";
import { HeldTexts } from "./heldText";
import type { InputChange } from "../editor/textWindow";
import type { Tab } from "../model/tab";

export const ANALYZE_DELAY_MS = 140;
export const SECOND_STAGE_DELAY_MS = 400;
/**
 * A text of no grammar (plain text) gets no colours and no marks from the back end at any size;
 * past this many UTF-16 code units (at least 1 MiB of UTF-8) the page does not send it each pause
 * to learn that.
 */
export const PLAIN_PAST_UNITS = 1 << 20;
/**
 * The page checks TypeScript and JavaScript texts of up to this many UTF-16 code units itself;
 * a longer one (a bundle, a generated file) takes the checker many seconds and hundreds of
 * megabytes on every pause, and gets the back end's syntax marks instead.
 */
export const CHECK_LIMIT_UNITS = 1 << 20;

/** The checker's language for a tab key and text; null when the back end gives its marks. */
function checkedLanguage(key: string, text: string): TsLanguageId | null {
  return text.length > CHECK_LIMIT_UNITS ? null : tsLanguageOf(key);
}

/** What the scheduler needs of the application: the tabs, the shell and two settings. */
export interface AnalysisHost {
  activeTab(): Tab | undefined;
  tab(id: number): Tab | undefined;
  patchTab(id: number, fields: Partial<Omit<Tab, "id">>): void;
  desktop(): boolean;
  styleLint(): boolean;
  installed(): readonly string[];
}

export interface TsCheck {
  /** `document` names the document (the tab id): an older waiting check of it may be dropped. */
  diagnostics(language: TsLanguageId, text: string, document: number): Promise<Diagnostic[]>;
}

type Timer = ReturnType<typeof setTimeout>;

export class AnalysisScheduler {
  readonly #host: AnalysisHost;
  readonly #ts: TsCheck;
  readonly #plans: TabPlans;
  #firstTimer: Timer | null = null;
  /** The tab the pending first stage is for. */
  #firstFor: number | null = null;
  #secondTimer: Timer | null = null;
  /** The tab the pending second stage is for. */
  #secondFor: number | null = null;
  #analysisSeq = 0;
  #secondSeq = 0;
  /** Per tab, the number of its latest checker request: older answers are dropped. */
  readonly #checkSeq = new Map<number, number>();
  /** What the back end holds of each tab's text: a pause then sends only the change. */
  readonly #held = new HeldTexts();

  constructor(host: AnalysisHost, ts: TsCheck, plans: TabPlans) {
    this.#host = host;
    this.#ts = ts;
    this.#plans = plans;
  }

  /** Whether the pending first stage is the tab's (its answer brings the rows in view). */
  due(id: number): boolean {
    return this.#firstTimer !== null && this.#firstFor === id;
  }

  /** A tab's text went from `before` to `after` (`told`: the change, when the editor told it). */
  textChanged(id: number, before: string, after: string, told?: InputChange | null): void {
    this.#held.changed(id, before, after, told);
  }

  /** A change of the active tab's text: analyse it once typing pauses. */
  schedule(text: string): void {
    const tab = this.#host.activeTab();
    if (!tab) return;
    if (this.#firstTimer !== null) clearTimeout(this.#firstTimer);
    // The tab is fixed now: answers reach it even after the user switched to another.
    const id = tab.id;
    const key = tabKey(tab);
    this.#firstFor = id;
    // The change is painted before the text is sent: when its frame comes after the delay (a
    // whole-text replacement of a long text), sending would hold that frame up.
    let painted = false;
    afterNextFrame(() => (painted = true));
    const timer: Timer = setTimeout(() => {
      const run = () => {
        if (this.#firstTimer !== timer) return;
        this.#firstTimer = null;
        this.#firstStage(id, key, text);
      };
      if (painted) run();
      else afterNextFrame(run);
    }, ANALYZE_DELAY_MS);
    this.#firstTimer = timer;
  }

  /** One immediate first stage for one tab, with no second stage and no sequence check. */
  analyzeTab(tab: Tab, installed: readonly string[]): void {
    const key = tabKey(tab);
    const lang = checkedLanguage(key, tab.text);
    if (!isInstalled(key, installed)) {
      this.#showPlain(tab.id);
      return;
    }
    if (this.#host.desktop()) void this.#analyze(tab, key, tab.text, lang, () => true);
    else this.#host.patchTab(tab.id, { plan: PlainPlan(tab.text) });
    if (lang !== null) this.#check(tab.id, lang, tab.text);
  }

  /** Stops the pending stages (the page is going away). */
  dispose(): void {
    if (this.#firstTimer !== null) clearTimeout(this.#firstTimer);
    if (this.#secondTimer !== null) clearTimeout(this.#secondTimer);
    this.#firstTimer = this.#secondTimer = null;
  }

  /** A tab was closed: its pending stages and checker requests are forgotten (with the text they hold). */
  dropTab(id: number): void {
    if (this.#firstFor === id && this.#firstTimer !== null) {
      clearTimeout(this.#firstTimer);
      this.#firstTimer = null;
    }
    if (this.#secondFor === id && this.#secondTimer !== null) {
      clearTimeout(this.#secondTimer);
      this.#secondTimer = null;
    }
    this.#checkSeq.delete(id);
    this.#held.forget(id);
  }

  #firstStage(id: number, key: string, text: string): void {
    const host = this.#host;
    const lang = checkedLanguage(key, text);
    if (!isInstalled(key, host.installed())) {
      this.#showPlain(id);
      return;
    }
    const desktop = host.desktop();
    const tab = host.tab(id);
    // The back end's copy of this text, once its analysis answered: the second stage names it.
    let analysed: AnalysedText | undefined;
    if (desktop && tab) {
      const s1 = ++this.#analysisSeq;
      void this.#analyze(tab, key, text, lang, () => s1 === this.#analysisSeq).then((held) => (analysed = held));
    } else if (!desktop) {
      host.patchTab(id, { plan: PlainPlan(text) });
    }
    if (lang !== null) this.#check(id, lang, text);
    else this.#checkSeq.set(id, (this.#checkSeq.get(id) ?? 0) + 1); // a check still on its way is older
    if (!desktop) return;

    if (this.#secondTimer !== null) clearTimeout(this.#secondTimer);
    const s2 = ++this.#secondSeq;
    // Plain text has neither outside diagnostics nor style marks: the back end answers null at
    // once. Past 1 MiB the page does not send megabytes to learn that.
    if (text.length > PLAIN_PAST_UNITS && packOf(key) === null) return;
    this.#secondFor = id;
    this.#secondTimer = setTimeout(() => {
      this.#secondTimer = null;
      const current = () => s2 === this.#secondSeq;
      if (tsLanguageOf(key) === null) {
        backend.extDiagnostics(key, text, analysed).then(
          (d) => {
            if (d !== null && current()) host.patchTab(id, { diagnostics: d });
          },
          () => {},
        );
      }
      if (host.styleLint()) {
        backend.styleDiags(key, text, analysed).then(
          (d) => {
            if (d !== null && current()) host.patchTab(id, { styleDiags: d });
          },
          () => {},
        );
      }
    }, SECOND_STAGE_DELAY_MS);
  }

  /**
   * Asks for the plan of the lines around the view (of the text's top for a tab not shown) and the
   * syntax marks; `current` tells whether the answer still counts when it comes. Past the colour
   * limit the page knows the answer: no colours and no syntax marks. A plain text past 1 MiB is
   * not sent either: it has no colours or marks at any size. Resolves with the name of the back
   * end's copy of the text once it answered (undefined when it did not analyse it).
   */
  #analyze(
    tab: Tab,
    key: string,
    text: string,
    lang: TsLanguageId | null,
    current: () => boolean,
  ): Promise<AnalysedText | undefined> {
    const host = this.#host;
    const id = tab.id;
    if (text.length > COLOUR_LIMIT_UNITS || (text.length > PLAIN_PAST_UNITS && packOf(key) === null)) {
      const limited = text.length > COLOUR_LIMIT_UNITS;
      const plan = tab.plan.rows.length ? { total_lines: tab.plan.total_lines, rows: [] } : tab.plan;
      host.patchTab(id, lang === null ? { plan, limited, diagnostics: [] } : { plan, limited });
      this.#held.forget(id);
      return Promise.resolve(undefined);
    }
    const window = this.#plans.windowOf(tab);
    const since = this.#plans.sinceFor(tab, window);
    const at = this.#plans.sent(id);
    const { edit, sent } = this.#held.send(id, key, text);
    const patch = (a: Analysis | null): AnalysedText | undefined => {
      const held = a && !a.limited && typeof a.generation === "number" ? a.generation : null;
      this.#held.answered(id, sent, held);
      const fresh = a !== null && current();
      const fields = this.#plans.analyzed(id, at, fresh ? a : null, window);
      if (fields && a) {
        host.patchTab(id, lang === null ? { ...fields, diagnostics: a.diagnostics } : fields);
        this.#plans.viewChanged();
      }
      return held === null ? undefined : { id, generation: held };
    };
    return backend.analyze(id, key, text, lang === null, window, since, edit).then(patch, () => patch(null));
  }

  /** A tab of a removed language package: plain, without marks, and no request. */
  #showPlain(id: number): void {
    this.#checkSeq.set(id, (this.#checkSeq.get(id) ?? 0) + 1);
    const lines = this.#host.tab(id)?.plan.total_lines ?? 1;
    this.#host.patchTab(id, { plan: { total_lines: lines, rows: [] }, diagnostics: [], styleDiags: [] });
  }

  #check(id: number, lang: TsLanguageId, text: string): void {
    const seq = (this.#checkSeq.get(id) ?? 0) + 1;
    this.#checkSeq.set(id, seq);
    this.#ts.diagnostics(lang, text, id).then(
      (diagnostics) => {
        if (this.#checkSeq.get(id) === seq) this.#host.patchTab(id, { diagnostics });
      },
      // A checker that cannot run leaves the marks as they were.
      () => {},
    );
  }
}

const EMPTY: readonly Diagnostic[] = [];
const shown = new WeakMap<readonly Diagnostic[], WeakMap<readonly Diagnostic[], readonly Diagnostic[]>>();

/**
 * The marks a tab shows: its diagnostics followed by its style marks. The same lists give the
 * same array, so views redraw only when either list changes.
 */
export function shownMarks(tab: Pick<Tab, "diagnostics" | "styleDiags">): readonly Diagnostic[] {
  const a = tab.diagnostics ?? EMPTY;
  const b = tab.styleDiags ?? EMPTY;
  if (b.length === 0) return a;
  if (a.length === 0) return b;
  let inner = shown.get(a);
  if (!inner) shown.set(a, (inner = new WeakMap()));
  let both = inner.get(b);
  if (!both) inner.set(b, (both = [...a, ...b]));
  return both;
}
