// Analysis while typing: the active tab's render plan and marks kept up to date without flooding
// the back end. A first stage 140 ms after the last change asks for the plan (and the syntax
// errors); a second stage 400 ms after that asks for the slower outside diagnostics and style
// marks. TypeScript and JavaScript get their marks from the checker instead. Answers of older
// requests are dropped by sequence number, per stage.
import * as backend from "../bridge/backend";
import { tsLanguageOf, type TsLanguageId } from "../check/language";
import { PlainPlan, tabKey } from "../lib/plan";
import type { Diagnostic } from "../lib/types";
import { isInstalled, packOf } from "./langpacks";
import type { Tab } from "./tab";

export const ANALYZE_DELAY_MS = 140;
export const SECOND_STAGE_DELAY_MS = 400;
/**
 * The back end parses no text past 1 MiB of UTF-8: its answer is a plain plan without syntax
 * marks. A text of more UTF-16 code units than that has at least as many bytes, so the page knows
 * the answer and makes it itself instead of sending megabytes each way on every pause in typing.
 */
export const PLAIN_PAST_UNITS = 1 << 20;

/** What the scheduler needs of the application: the tabs, the shell and two settings. */
export interface AnalysisHost {
  activeTab(): Tab | undefined;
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
  #firstTimer: Timer | null = null;
  #secondTimer: Timer | null = null;
  #analysisSeq = 0;
  #secondSeq = 0;
  /** Per tab, the number of its latest checker request: older answers are dropped. */
  readonly #checkSeq = new Map<number, number>();

  constructor(host: AnalysisHost, ts: TsCheck) {
    this.#host = host;
    this.#ts = ts;
  }

  /** A change of the active tab's text: analyse it once typing pauses. */
  schedule(text: string): void {
    const tab = this.#host.activeTab();
    if (!tab) return;
    if (this.#firstTimer !== null) clearTimeout(this.#firstTimer);
    // The tab is fixed now: answers reach it even after the user switched to another.
    const id = tab.id;
    const key = tabKey(tab);
    this.#firstTimer = setTimeout(() => {
      this.#firstTimer = null;
      this.#firstStage(id, key, text);
    }, ANALYZE_DELAY_MS);
  }

  /** One immediate first stage for one tab, with no second stage and no sequence check. */
  analyzeTab(tab: Tab, installed: readonly string[]): void {
    const key = tabKey(tab);
    const lang = tsLanguageOf(key);
    if (!isInstalled(key, installed)) {
      this.#showPlain(tab.id, tab.text);
      return;
    }
    if (this.#host.desktop() && tab.text.length > PLAIN_PAST_UNITS) {
      this.#host.patchTab(tab.id, lang === null ? { plan: PlainPlan(tab.text), diagnostics: [] } : { plan: PlainPlan(tab.text) });
    } else if (this.#host.desktop()) {
      backend.analyze(tab.id, key, tab.text, lang === null).then(
        (a) => {
          if (a === null) return; // made stale by a newer analysis of the tab
          this.#host.patchTab(tab.id, lang === null ? { plan: a.plan, diagnostics: a.diagnostics } : { plan: a.plan });
        },
        () => {},
      );
    } else {
      this.#host.patchTab(tab.id, { plan: PlainPlan(tab.text) });
    }
    if (lang !== null) this.#check(tab.id, lang, tab.text);
  }

  /** Stops the pending stages (the page is going away). */
  dispose(): void {
    if (this.#firstTimer !== null) clearTimeout(this.#firstTimer);
    if (this.#secondTimer !== null) clearTimeout(this.#secondTimer);
    this.#firstTimer = this.#secondTimer = null;
  }

  #firstStage(id: number, key: string, text: string): void {
    const host = this.#host;
    const lang = tsLanguageOf(key);
    if (!isInstalled(key, host.installed())) {
      this.#showPlain(id, text);
      return;
    }
    const desktop = host.desktop();
    if (desktop && text.length > PLAIN_PAST_UNITS) {
      ++this.#analysisSeq; // an answer still on its way is older than this plan
      const shown = host.activeTab();
      const plan = PlainPlan(text, shown?.id === id ? shown.plan : undefined);
      host.patchTab(id, lang === null ? { plan, diagnostics: [] } : { plan });
    } else if (desktop) {
      const s1 = ++this.#analysisSeq;
      backend.analyze(id, key, text, lang === null).then(
        (a) => {
          if (a === null || s1 !== this.#analysisSeq) return;
          host.patchTab(id, lang === null ? { plan: a.plan, diagnostics: a.diagnostics } : { plan: a.plan });
        },
        () => {},
      );
    } else {
      host.patchTab(id, { plan: PlainPlan(text) });
    }
    if (lang !== null) this.#check(id, lang, text);
    if (!desktop) return;

    if (this.#secondTimer !== null) clearTimeout(this.#secondTimer);
    const s2 = ++this.#secondSeq;
    // Plain text has neither outside diagnostics nor style marks: the back end answers null at
    // once. Past the parse limit the page does not send megabytes to learn that.
    if (text.length > PLAIN_PAST_UNITS && packOf(key) === null) return;
    this.#secondTimer = setTimeout(() => {
      this.#secondTimer = null;
      const current = () => s2 === this.#secondSeq;
      if (lang === null) {
        backend.extDiagnostics(key, text).then(
          (d) => {
            if (d !== null && current()) host.patchTab(id, { diagnostics: d });
          },
          () => {},
        );
      }
      if (host.styleLint()) {
        backend.styleDiags(key, text).then(
          (d) => {
            if (d !== null && current()) host.patchTab(id, { styleDiags: d });
          },
          () => {},
        );
      }
    }, SECOND_STAGE_DELAY_MS);
  }

  /** A tab of a removed language package: plain, without marks, and no request. */
  #showPlain(id: number, text: string): void {
    this.#checkSeq.set(id, (this.#checkSeq.get(id) ?? 0) + 1);
    this.#host.patchTab(id, { plan: PlainPlan(text), diagnostics: [], styleDiags: [] });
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
