// The rows a tab holds as answers come back out of order with edits: answers of an analysis the
// back end has moved past are dropped, answers made for an older text land on the lines they moved
// to, and nothing lands on a closed tab.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Analysis, LineWindow, PlanRows, RenderPlan, Row } from "../lib/types";
import { LANGUAGE_PACKS } from "../model/langpacks";
import { TabPlans } from "./plans";
import type { Tab } from "../model/tab";

interface Pending<T> {
  args: unknown[];
  resolve(value: T): void;
}
const asked = { analyze: [] as Pending<Analysis | null>[], rows: [] as Pending<PlanRows | null>[] };

vi.mock("../bridge/backend", () => ({
  analyze: (...args: unknown[]) => new Promise((resolve) => asked.analyze.push({ args, resolve })),
  analyzeRows: (...args: unknown[]) => new Promise((resolve) => asked.rows.push({ args, resolve })),
}));

const LINES = 1000;
const textOf = (n: number) => Array.from({ length: n }, (_, i) => `l${i}`).join("\n");
/** Rows coloured as the back end would for a text's lines [first, first + count). */
const rowsFor = (text: string, w: LineWindow): Row[] =>
  text
    .split("\n")
    .slice(w.first, w.first + w.count)
    .map((t, k) => ({ line: w.first + k, spans: [{ text: t, role: "keyword" }] }));
/** The text each coloured row shows on its line, for the lines in [first, end). */
const shownRows = (plan: RenderPlan, first: number, end: number) =>
  plan.rows.filter((r) => r.line >= first && r.line < end).map((r) => [r.line, r.spans.map((s) => s.text).join("")]);
const settle = () => new Promise((r) => setTimeout(r, 0));

function setup() {
  const tab: Tab = {
    id: 1,
    path: "/w/big.js",
    name: "big.js",
    text: textOf(LINES),
    baseline: textOf(LINES),
    plan: { total_lines: LINES, rows: [] },
    language: "JavaScript",
    eol: "LF",
    encoding: "UTF-8",
    dirty: false,
    readOnly: null,
  };
  const tabs = new Map([[tab.id, tab]]);
  let view = { first: 500, visible: 20 };
  const patched: number[] = [];
  const plans = new TabPlans({
    tab: (id) => tabs.get(id),
    activeTab: () => tabs.get(1),
    patchTab: (id, fields) => {
      patched.push(id);
      tabs.set(id, { ...tabs.get(id)!, ...fields });
    },
    desktop: () => true,
    installed: () => LANGUAGE_PACKS.map((p) => p.id),
    view: () => view,
    analysisDue: () => false,
  });
  const current = () => tabs.get(1)!;
  /** The user's edit: the plan follows it as the controller makes it. */
  const edit = (after: string) => {
    const t = current();
    tabs.set(1, { ...t, text: after, plan: plans.planAfter(t, after) });
  };
  /** Scrolls, and answers the analysis the page asks for with generation 1. */
  const firstAnalysis = async () => {
    plans.viewChanged();
    expect(asked.analyze).toHaveLength(1);
    const [, , text, , want] = asked.analyze[0].args as [number, string, string, boolean, LineWindow];
    asked.analyze[0].resolve({
      plan: { total_lines: LINES, rows: rowsFor(text, want) },
      diagnostics: [],
      generation: 1,
      limited: false,
    });
    await settle();
  };
  const scroll = (first: number) => {
    view = { first, visible: 20 };
    plans.viewChanged();
  };
  return { plans, current, edit, firstAnalysis, scroll, patched };
}

beforeEach(() => {
  asked.analyze.length = 0;
  asked.rows.length = 0;
});

describe("answers that come back after the text or the tab moved on", () => {
  it("an analysis of the text as it is colours the lines around the view", async () => {
    const s = setup();
    await s.firstAnalysis();
    expect(shownRows(s.current().plan, 500, 503)).toEqual([
      [500, "l500"],
      [501, "l501"],
      [502, "l502"],
    ]);
  });

  it("rows of an analysis the back end has since replaced are dropped", async () => {
    const s = setup();
    await s.firstAnalysis();
    s.scroll(800);
    expect(asked.rows).toHaveLength(1);
    const [, generation, w] = asked.rows[0].args as [number, number, LineWindow];
    expect(generation).toBe(1);
    // A newer analysis ran meanwhile (of the same text): generation 2.
    const at = s.plans.sent(1);
    const fields = s.plans.analyzed(1, at, {
      plan: { total_lines: LINES, rows: [] },
      diagnostics: [],
      generation: 2,
      limited: false,
    });
    expect(fields).not.toBeNull();
    asked.rows[0].resolve({ total_lines: LINES, rows: rowsFor(s.current().text, w), generation: 1 });
    await settle();
    expect(shownRows(s.current().plan, 800, 820)).toEqual([]);
  });

  it("rows asked for before an edit land on the lines they moved to; the rewritten line gets none", async () => {
    const s = setup();
    await s.firstAnalysis();
    s.scroll(800);
    const before = s.current().text;
    const [, , w] = asked.rows[0].args as [number, number, LineWindow];
    // Line 805 rewritten, then a line inserted above the rows.
    const lines = before.split("\n");
    lines.splice(805, 1, "changed");
    s.edit(lines.join("\n"));
    lines.splice(10, 0, "inserted");
    s.edit(lines.join("\n"));
    asked.rows[0].resolve({ total_lines: LINES, rows: rowsFor(before, w), generation: 1 });
    await settle();
    expect(shownRows(s.current().plan, 804, 809)).toEqual([
      [804, "l803"],
      [805, "l804"],
      [807, "l806"],
      [808, "l807"],
    ]);
  });

  it("an analysis sent before an edit is brought through it", async () => {
    const s = setup();
    await s.firstAnalysis();
    const sentText = s.current().text;
    const at = s.plans.sent(1);
    s.edit(sentText.replace("l0\n", "l0\nnew\n"));
    const w = { first: 490, count: 40 };
    const fields = s.plans.analyzed(1, at, {
      plan: { total_lines: LINES, rows: rowsFor(sentText, w) },
      diagnostics: [],
      generation: 2,
      limited: false,
    });
    expect(fields && shownRows(fields.plan, 500, 502)).toEqual([
      [500, "l499"],
      [501, "l500"],
    ]);
  });

  it("rows that come for a closed tab change nothing", async () => {
    const s = setup();
    await s.firstAnalysis();
    s.scroll(800);
    s.plans.dropTab(1);
    const patches = s.patched.length;
    const [, , w] = asked.rows[0].args as [number, number, LineWindow];
    asked.rows[0].resolve({ total_lines: LINES, rows: rowsFor(s.current().text, w), generation: 1 });
    await settle();
    expect(s.patched.length).toBe(patches);
  });
});

describe("answers of only the rows that changed since the tab's rows", () => {
  /** The window the first analysis asked for, and its answer's rows laid in the tab. */
  const firstWindow = (s: ReturnType<typeof setup>) => {
    const w = asked.analyze[0].args[4] as LineWindow;
    expect(shownRows(s.current().plan, w.first, w.first + w.count)).toHaveLength(w.count);
    return w;
  };
  /** The text with line `n` replaced by `text`. */
  const withLine = (text: string, n: number, line: string) => {
    const lines = text.split("\n");
    lines[n] = line;
    return lines.join("\n");
  };
  const partial = (rows: Row[], since: number): Analysis => ({
    plan: { total_lines: LINES, rows },
    diagnostics: [],
    generation: since + 1,
    limited: false,
    since,
  });

  it("an edit's analysis names the tab's generation and lays the changed rows over the held ones", async () => {
    const s = setup();
    await s.firstAnalysis();
    const w = firstWindow(s);
    s.edit(withLine(s.current().text, 505, "x505"));
    expect(s.plans.sinceFor(s.current(), w)).toBe(1);
    const at = s.plans.sent(1);
    const fields = s.plans.analyzed(1, at, partial(rowsFor(s.current().text, { first: 505, count: 1 }), 1), w);
    const rows = shownRows(fields!.plan, w.first, w.first + w.count);
    expect(rows).toEqual(rowsFor(s.current().text, w).map((r) => [r.line, r.spans[0].text]));
    // The next edit names the new generation.
    s.edit(withLine(s.current().text, 506, "x506"));
    expect(s.plans.sinceFor({ ...s.current(), plan: fields!.plan }, w)).toBe(2);
  });

  it("changed rows answered for a text edited since land on their lines; the line edited after gets none", async () => {
    const s = setup();
    await s.firstAnalysis();
    const w = firstWindow(s);
    s.edit(withLine(s.current().text, 505, "x505"));
    const sentText = s.current().text;
    const at = s.plans.sent(1);
    s.edit(s.current().text.replace("l0\n", "l0\nnew\n"));
    s.edit(withLine(s.current().text, 511, "x510"));
    const fields = s.plans.analyzed(1, at, partial(rowsFor(sentText, { first: 505, count: 1 }), 1), w);
    expect(shownRows(fields!.plan, 505, 512)).toEqual([
      [505, "l504"],
      [506, "x505"],
      [507, "l506"],
      [508, "l507"],
      [509, "l508"],
      [510, "l509"],
    ]);
  });

  it("names no generation when the tab lacks rows of lines in view it did not edit, or holds another's", async () => {
    const s = setup();
    expect(s.plans.sinceFor(s.current(), { first: 490, count: 40 })).toBeUndefined(); // nothing analysed
    await s.firstAnalysis();
    const w = firstWindow(s);
    // Rows missing in the window's margin only: they are asked for as they come into view.
    const without = (drop: (line: number) => boolean) => ({
      ...s.current(),
      plan: { ...s.current().plan, rows: s.current().plan.rows.filter((r) => !drop(r.line)) },
    });
    expect(
      s.plans.sinceFor(
        without((l) => l < w.first + 5),
        w,
      ),
    ).toBe(1);
    expect(
      s.plans.sinceFor(
        without((l) => l === 505),
        w,
      ),
    ).toBeUndefined();
    s.scroll(800);
    expect(s.plans.sinceFor(s.current(), { first: 750, count: 120 })).toBeUndefined();
    s.scroll(500);
    expect(s.plans.sinceFor(s.current(), w)).toBe(1);
    s.plans.replaced(1);
    expect(s.plans.sinceFor(s.current(), w)).toBeUndefined();
  });

  it("changed rows since a generation the tab no longer holds are dropped", async () => {
    const s = setup();
    await s.firstAnalysis();
    const w = firstWindow(s);
    s.edit(withLine(s.current().text, 505, "x505"));
    const at = s.plans.sent(1);
    s.plans.replaced(1); // a format's plan came meanwhile
    expect(s.plans.analyzed(1, at, partial(rowsFor(s.current().text, { first: 505, count: 1 }), 1), w)).toBeNull();
  });
});
