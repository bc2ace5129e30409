import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppController, TOAST_MS } from "./controller";
import { utf16Column } from "../lib/units";
import { ANALYZE_DELAY_MS, SECOND_STAGE_DELAY_MS } from "../analysis/analysis";
import { commitText, editorSession } from "../store/editor-seam";
import { toggleStyleLint } from "../store/preferences";

function make(answers: boolean[] = []) {
  const asked: string[] = [];
  const app = new AppController({
    storage: null,
    isDesktop: () => false,
    askDiscard: async (m) => {
      asked.push(m);
      return answers.shift() ?? false;
    },
  });
  return { app, asked };
}

const names = (app: AppController) => app.state.tabs.map((t) => t.name);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("tabs", () => {
  it("starts with the demo tab and numbers new tabs from one counter", () => {
    const { app } = make();
    expect(names(app)).toEqual(["App.tsx"]);
    expect(app.activeTab()).toMatchObject({
      id: 1,
      path: null,
      language: "TypeScript React",
      eol: "LF",
      encoding: "UTF-8",
      dirty: false,
    });
    app.newFile();
    app.newFile();
    expect(names(app)).toEqual(["App.tsx", "untitled-1.txt", "untitled-2.txt"]);
    expect(app.state.tabs.map((t) => t.id)).toEqual([1, 2, 3]);
    expect(app.activeTab().name).toBe("untitled-2.txt");
    expect(app.activeTab().plan).toEqual({ total_lines: 1, rows: [{ line: 0, spans: [{ text: "", role: "plain" }] }] });
  });

  it.each([
    [0, 1, 1],
    [2, 1, 0],
    [0, -1, 2],
    [1, -4, 0],
  ])("cycling from %j by %j selects %j", (from, step, to) => {
    const { app } = make();
    app.newFile();
    app.newFile();
    app.switchTab(from);
    app.cycleTab(step);
    expect(app.activeTab().id).toBe(app.state.tabs[to].id);
  });

  it("switching resets the selection record and the cursors; a missing index does nothing", () => {
    const { app } = make();
    app.newFile();
    app.setSelection({ text: "x", start: 1, end: 2 });
    app.store.set({ cursors: [{ anchor: 1, head: 1 }] });
    app.switchTab(5);
    expect(app.state.selection.text).toBe("x");
    app.switchTab(0);
    expect(app.state.selection).toEqual({ text: "", start: 0, end: 0 });
    expect(app.state.cursors).toEqual([]);
  });

  it("ids are never reused, and closing the last tab gives untitled-1.txt", async () => {
    const { app } = make();
    for (let i = 0; i < 5; i++) app.newFile();
    for (let i = 0; i < 6; i++) await app.closeTab();
    expect(names(app)).toEqual(["untitled-1.txt"]);
    expect(app.activeTab().id).toBe(7);
    app.newFile();
    expect(app.activeTab().name).toBe("untitled-6.txt");
  });

  it("a dirty tab is closed only with consent", async () => {
    const { app, asked } = make([false, true]);
    app.newFile();
    commitText(app, "abc", false);
    await app.closeTab();
    expect(names(app)).toEqual(["App.tsx", "untitled-1.txt"]);
    expect(app.activeTab().text).toBe("abc");
    await app.closeTab();
    expect(names(app)).toEqual(["App.tsx"]);
    expect(asked).toEqual(Array(2).fill('"untitled-1.txt" has unsaved changes. Close without saving?'));
  });

  it("a closed tab's record, history and pending analysis hold nothing of its text", async () => {
    const checked: string[] = [];
    const app = new AppController({
      storage: null,
      isDesktop: () => false,
      askDiscard: async () => true,
      tsCheck: { diagnostics: async (_lang, text) => (checked.push(text), []) },
    });
    app.addTab({ name: "a.ts", text: "let a = 1;\n" });
    commitText(app, "let a = 12;\n", false);
    app.scheduleAnalysis("let a = 12;\n");
    const record = app.activeTab();
    const mark = {
      line: 0,
      start_col: utf16Column(0),
      end_col: utf16Column(1),
      severity: "error" as const,
      message: "m",
    };
    app.patchTab(record.id, { diagnostics: [mark], styleDiags: [mark] });
    const closing = app.activeTab();
    await app.closeTab();
    expect(names(app)).toEqual(["App.tsx"]);
    expect([closing.text, closing.baseline, closing.plan.rows, closing.diagnostics, closing.styleDiags]).toEqual([
      "",
      "",
      [],
      [],
      [],
    ]);
    expect(editorSession(app).history.map.has(closing.id)).toBe(false);
    vi.advanceTimersByTime(ANALYZE_DELAY_MS + SECOND_STAGE_DELAY_MS);
    await vi.runAllTimersAsync();
    expect(checked).toEqual([]);
    // The tabs left are untouched, and analysis goes on for them.
    expect(app.activeTab().text.length).toBeGreaterThan(0);
    app.scheduleAnalysis(app.activeTab().text);
    await vi.advanceTimersByTimeAsync(ANALYZE_DELAY_MS);
    expect(checked).toEqual([app.activeTab().text]);
  });

  it("commitText changes only the active tab and marks it unsaved", () => {
    const { app } = make();
    app.newFile();
    commitText(app, "new", true);
    expect(app.state.tabs.map((t) => [t.text.length, t.dirty])).toEqual([
      [app.state.tabs[0].text.length, false],
      [3, true],
    ]);
  });
});

describe("toast", () => {
  it("clears 1800 ms after each message, an earlier clearing removing a later message", () => {
    const { app } = make();
    app.showToast("one");
    vi.advanceTimersByTime(1000);
    app.showToast("two");
    vi.advanceTimersByTime(TOAST_MS - 1000 - 1);
    expect(app.state.toast).toBe("two");
    vi.advanceTimersByTime(1);
    expect(app.state.toast).toBeNull();
  });
});

describe("style warnings", () => {
  it("switching them off clears every tab's style marks", () => {
    const { app } = make();
    app.newFile();
    const mark = {
      line: 0,
      start_col: utf16Column(0),
      end_col: utf16Column(1),
      severity: "warning" as const,
      message: "m",
    };
    for (const t of app.state.tabs) app.patchTab(t.id, { styleDiags: [mark] });
    toggleStyleLint(app);
    expect(app.state.tabs.map((t) => t.styleDiags)).toEqual([[], []]);
    toggleStyleLint(app);
    expect(app.state.settings.styleLint).toBe(true);
    expect(app.state.tabs.map((t) => t.styleDiags)).toEqual([[], []]);
  });
});
