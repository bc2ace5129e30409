// The rows of each tab's render plan that the page holds: those of the lines around the view. The
// rows move with every edit of the text (the lines an edit rewrote lose theirs until the next
// analysis); an analysis answer made for an older text is brought through the edits made since;
// lines that come into view without rows are drawn plain and asked for: by analyze_rows while the
// text is the one the tab's last analysis saw, else by an analysis of the text as it is. The pure
// part is editor/planWindow.ts.
import * as backend from "../bridge/backend";
import type { InputChange } from "../editor/textWindow";
import {
  EditLog,
  holdsWindow,
  type LineEdit,
  keepRows,
  lineEditBetween,
  mergeChangedRows,
  mergeRows,
  missingWindow,
  planAfterEdit,
  rowIndex,
  rowsThroughEdits,
  wantedWindow,
  windowAfterEdits,
  windowBeforeEdits,
} from "../editor/planWindow";
import { tabKey } from "../lib/plan";
import type { Analysis, LineWindow, RenderPlan, Row } from "../lib/types";
import { isInstalled, packOf } from "../model/langpacks";
import type { Tab } from "../model/tab";

/**
 * Texts of more UTF-16 code units than this are past the back end's colour limit (16 MiB of
 * UTF-8, at least one byte per code unit): the page knows they get no colours without asking.
 */
export const COLOUR_LIMIT_UNITS = 1 << 24;

/** Rows kept beyond the wanted window on each side: a tab holds the rows near its view only. */
const KEEP_BEYOND = 400;

export interface PlanHost {
  tab(id: number): Tab | undefined;
  activeTab(): Tab | undefined;
  patchTab(id: number, fields: Partial<Omit<Tab, "id">>): void;
  desktop(): boolean;
  installed(): readonly string[];
  /** The active tab's first line in view and the number of lines shown; null before any report. */
  view(): { first: number; visible: number } | null;
  /** Whether an analysis of the tab is waiting for typing to pause (its answer brings rows). */
  analysisDue(id: number): boolean;
}

interface TabRows {
  log: EditLog;
  /**
   * The tab's last analysis the back end ran, and the text it analysed (a position of the log).
   * Every row the tab holds is of that analysis, moved through the edits since.
   */
  gen: { generation: number; at: number } | null;
  /** Log positions of the requests on their way. */
  waiting: number[];
  /** The last rows request, so that a window that came back without rows is not asked again at once. */
  asked: string | null;
}

/** Whether every row of lines first..last that the plan holds is one plain piece (and it holds some). */
function plainOnly(plan: RenderPlan, first: number, last: number): boolean {
  let any = false;
  for (let i = rowIndex(plan.rows, first); i < plan.rows.length && plan.rows[i].line <= last; i++) {
    const spans = plan.rows[i].spans;
    if (spans.length > 1 || (spans.length === 1 && spans[0].role !== "plain")) return false;
    any = true;
  }
  return any;
}

export class TabPlans {
  readonly #host: PlanHost;
  readonly #tabs = new Map<number, TabRows>();

  constructor(host: PlanHost) {
    this.#host = host;
  }

  #state(id: number): TabRows {
    let s = this.#tabs.get(id);
    if (!s) this.#tabs.set(id, (s = { log: new EditLog(), gen: null, waiting: [], asked: null }));
    return s;
  }

  /**
   * The plan of a tab after its text became `after`: the rows of the lines the edit kept, on their
   * new lines. `told` is the change an input in the editor made (then the texts are not read).
   */
  planAfter(tab: Tab, after: string, told?: InputChange | null): RenderPlan {
    const edit: LineEdit | null =
      told && told.before === tab.text && told.after === after ? told.lines : lineEditBetween(tab.text, after);
    if (!edit) return tab.plan;
    this.#state(tab.id).log.push(edit);
    return planAfterEdit(tab.plan, edit);
  }

  /**
   * The window an analysis of a tab asks for: the lines around the view (the top of the text for a
   * tab not shown); undefined when that is the whole text.
   */
  windowOf(tab: Tab): LineWindow | undefined {
    const lines = tab.plan.total_lines;
    const vp = this.#host.activeTab()?.id === tab.id ? this.#host.view() : null;
    const first = vp?.first ?? 0;
    const w = wantedWindow(first, first + Math.max(1, vp?.visible ?? 60) - 1, lines);
    return w.first === 0 && w.count >= lines ? undefined : w;
  }

  /**
   * The generation to name as `since` in an analysis of the tab's current text over `window`: the
   * last one, when the tab holds its rows of every line in view (of the window, for a tab not
   * shown) that was not edited since; an answer of only the rows that changed then completes
   * them, and lines of the window still without rows are asked for as they come into view. Else
   * undefined: the answer brings every row of the window.
   */
  sinceFor(tab: Tab, window: LineWindow | undefined): number | undefined {
    const s = this.#state(tab.id);
    const edits = s.gen && s.log.since(s.gen.at);
    if (!window || !s.gen || !edits) return undefined;
    const vp = this.#host.activeTab()?.id === tab.id ? this.#host.view() : null;
    const lines = vp ? { first: vp.first, count: vp.visible } : window;
    return holdsWindow(tab.plan, lines, edits) ? s.gen.generation : undefined;
  }

  /** A request about the tab's current text is sent: answers the position that names that text. */
  sent(id: number): number {
    const s = this.#state(id);
    s.waiting.push(s.log.at);
    return s.log.at;
  }

  #settle(s: TabRows, at: number): void {
    const i = s.waiting.indexOf(at);
    if (i !== -1) s.waiting.splice(i, 1);
    s.log.forgetBefore(Math.min(s.gen?.at ?? s.log.at, ...s.waiting));
  }

  /**
   * The answer of an analysis sent at `at` over `window` (null: dropped as stale, failed or
   * superseded). Answers the plan and colour-limit fields for the tab, its rows brought to the
   * current text. An answer of only the rows changed since a generation is laid over the rows the
   * tab holds of that generation; when the tab holds another by now, it is dropped.
   */
  analyzed(id: number, at: number, a: Analysis | null, window?: LineWindow): Pick<Tab, "plan" | "limited"> | null {
    const s = this.#state(id);
    const tab = this.#host.tab(id);
    const edits = s.log.since(at);
    const partial = a?.since !== undefined && a?.since !== null;
    const base = s.gen;
    if (!a || !tab || !edits || (partial && (!base || base.generation !== a.since || base.at > at))) {
      this.#settle(s, at);
      return null;
    }
    s.gen = { generation: a.generation, at };
    s.asked = null;
    this.#settle(s, at);
    let plan: RenderPlan = { total_lines: a.plan.total_lines, rows: a.plan.rows };
    for (const e of edits) plan = planAfterEdit(plan, e);
    if (partial) {
      const w = windowAfterEdits(window ?? { first: 0, count: a.plan.total_lines }, edits);
      plan = { ...mergeChangedRows(tab.plan, plan.rows, w), total_lines: plan.total_lines };
    }
    return { plan, limited: a.limited };
  }

  /** A plan made elsewhere for the tab's current text (a save's or a format's): its rows are the tab's. */
  replaced(id: number): void {
    const s = this.#state(id);
    s.gen = null;
    s.asked = null;
  }

  dropTab(id: number): void {
    this.#tabs.delete(id);
  }

  /** The view or the active tab changed: asks for the rows of lines in view that have none. */
  viewChanged(): void {
    const host = this.#host;
    const tab = host.activeTab();
    const vp = host.view();
    if (!tab || !vp || !host.desktop() || tab.limited) return;
    const key = tabKey(tab);
    // Lines of a file with no grammar are plain: the page draws them so without asking.
    if (packOf(key) === null || !isInstalled(key, host.installed())) return;
    // The back end counts no line after a final line break: that empty line has no row.
    const lines = tab.plan.total_lines;
    const s = this.#state(tab.id);
    const last = vp.first + vp.visible - 1;
    // Opening highlights the first screen within a short time on the window's thread; when that
    // ran out its rows came plain: they count as missing until an analysis of the tab has run.
    const provisional = s.gen === null && s.log.at === 0 && plainOnly(tab.plan, vp.first, last);
    const missing = provisional ? wantedWindow(vp.first, last, lines) : missingWindow(tab.plan, vp.first, last, lines);
    if (!missing || s.waiting.length > 0 || host.analysisDue(tab.id)) return;
    const gen = s.gen;
    if (gen && gen.at === s.log.at) {
      const ask = `rows ${gen.generation} ${missing.first} ${missing.count}`;
      if (s.asked === ask) return;
      s.asked = ask;
      this.#askRows(tab.id, gen, missing);
      return;
    }
    if (tab.text.length > COLOUR_LIMIT_UNITS) return;
    const want = wantedWindow(vp.first, last, lines);
    const ask = `text ${s.log.at} ${want.first} ${want.count}`;
    if (s.asked === ask) return;
    s.asked = ask;
    const since = this.sinceFor(tab, want);
    const at = this.sent(tab.id);
    // Only the rows: diagnostics come with the analysis after an edit.
    backend.analyze(tab.id, key, tab.text, false, want, since).then(
      (a) => {
        const fields = this.analyzed(tab.id, at, a, want);
        if (!fields) return;
        this.#host.patchTab(tab.id, fields);
        this.viewChanged();
      },
      () => this.analyzed(tab.id, at, null),
    );
  }

  #askRows(id: number, gen: { generation: number; at: number }, window: LineWindow): void {
    const s = this.#state(id);
    const at = this.sent(id);
    // The window in lines of the text the generation analysed (the same text: nothing was edited).
    const asked = windowBeforeEdits(window, s.log.since(gen.at) ?? []);
    backend.analyzeRows(id, gen.generation, asked).then(
      (r) => {
        const edits = s.log.since(at);
        this.#settle(s, at);
        if (this.#tabs.get(id) !== s) return;
        if (!r) {
          // The back end has moved on (or has no colours for the text): a fresh analysis brings them.
          if (s.gen === gen) s.gen = null;
          this.viewChanged();
          return;
        }
        if (r.generation !== s.gen?.generation || !edits) return;
        this.#merge(
          id,
          {
            plan: {
              total_lines: this.#host.tab(id)?.plan.total_lines ?? r.total_lines,
              rows: rowsThroughEdits(r.rows, edits),
            },
          },
          window,
        );
      },
      () => this.#settle(s, at),
    );
  }

  /** Rows that arrived for a window: merged into the tab's plan, which keeps the rows near it only. */
  #merge(id: number, fields: { plan: RenderPlan; limited?: boolean } | null, window: LineWindow): void {
    const tab = this.#host.tab(id);
    if (!fields || !tab) return;
    const rows: readonly Row[] = fields.plan.rows;
    const merged = mergeRows({ total_lines: tab.plan.total_lines, rows: tab.plan.rows }, rows);
    const plan = keepRows(merged, window.first - KEEP_BEYOND, window.first + window.count + KEEP_BEYOND);
    this.#host.patchTab(id, fields.limited === undefined ? { plan } : { plan, limited: fields.limited });
    this.viewChanged();
  }
}
