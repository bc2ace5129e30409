// When the analysis after a change sends the text: a pause after the change, and never before the
// change is painted (a long text's sending would hold up its frame).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Analysis } from "../lib/types";
import { ANALYZE_DELAY_MS, AnalysisScheduler } from "./analysis";
import { LANGUAGE_PACKS } from "../model/langpacks";
import { TabPlans } from "./plans";
import type { Tab } from "../model/tab";

const sent: string[] = [];
vi.mock("../bridge/backend", () => ({
  analyze: (_id: number, _key: string, text: string) => {
    sent.push(text);
    return new Promise<Analysis | null>(() => {});
  },
}));

/** Frames painted by hand: each callback of the next frame runs when `paint` is called. */
let frames: (() => void)[] = [];
const paint = () => {
  const due = frames;
  frames = [];
  for (const f of due) f();
};

beforeEach(() => {
  vi.useFakeTimers();
  sent.length = 0;
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (f: () => void) => frames.push(f));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function setup() {
  const tab: Tab = {
    id: 1,
    path: "/w/data.json",
    name: "data.json",
    text: "[1]",
    baseline: "[1]",
    plan: { total_lines: 1, rows: [] },
    language: "JSON",
    eol: "LF",
    encoding: "UTF-8",
    dirty: false,
    readOnly: null,
  };
  const host = {
    activeTab: () => tab,
    tab: () => tab,
    patchTab: () => {},
    desktop: () => true,
    styleLint: () => false,
    installed: () => LANGUAGE_PACKS.map((p) => p.id),
  };
  const plans = new TabPlans({ ...host, view: () => null, analysisDue: () => false });
  return new AnalysisScheduler(host, { diagnostics: async () => [] }, plans);
}

describe("the first analysis after a change", () => {
  it("is sent when the pause ends, the change painted by then", () => {
    const analysis = setup();
    analysis.schedule("[2]");
    vi.advanceTimersByTime(20);
    paint();
    vi.advanceTimersByTime(ANALYZE_DELAY_MS - 21);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual(["[2]"]);
    expect(analysis.due(1)).toBe(false);
  });

  it("waits for the change's frame when that comes after the pause", () => {
    const analysis = setup();
    analysis.schedule("[2]");
    vi.advanceTimersByTime(ANALYZE_DELAY_MS + 300);
    expect(sent).toEqual([]);
    expect(analysis.due(1)).toBe(true);
    paint();
    vi.advanceTimersByTime(0);
    expect(sent).toEqual(["[2]"]);
    expect(analysis.due(1)).toBe(false);
  });

  it("a newer change waiting for its frame replaces the older one", () => {
    const analysis = setup();
    analysis.schedule("[2]");
    vi.advanceTimersByTime(ANALYZE_DELAY_MS);
    expect(analysis.due(1)).toBe(true);
    analysis.schedule("[3]");
    paint();
    vi.advanceTimersByTime(ANALYZE_DELAY_MS);
    paint();
    vi.advanceTimersByTime(0);
    expect(sent).toEqual(["[3]"]);
  });
});
