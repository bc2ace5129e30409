import { describe, expect, it } from "vitest";
import { PlainPlan, baseName, completePlan, fitPlan, planText, tabKey } from "./plan";
import type { RenderPlan } from "./types";

describe("PlainPlan and planText", () => {
  it.each(["", "a", "a\n", "a\r\nb\n\nc", "\n\n"])("round-trips %j", (text) => {
    const plan = PlainPlan(text);
    expect(plan.total_lines).toBe(text.split("\n").length);
    expect(plan.rows.every((r, i) => r.line === i && r.spans.length === 1 && r.spans[0].role === "plain")).toBe(true);
    expect(planText(plan)).toBe(text);
  });
});

describe("PlainPlan from an earlier plan", () => {
  const before = "alpha\nbeta\ngamma\ndelta";
  it.each([
    ["a line changed", "alpha\nBETA\ngamma\ndelta"],
    ["a line added", "alpha\nbeta\nnew\ngamma\ndelta"],
    ["a line removed", "alpha\ngamma\ndelta"],
    ["every line changed", "1\n2"],
    ["the same text", before],
    ["an empty text", ""],
  ])("%s: the same plan as a fresh one", (_name, after) => {
    const plan = PlainPlan(after, PlainPlan(before));
    expect(plan).toEqual(PlainPlan(after));
  });

  it("keeps the spans of unchanged lines, before and after an added line", () => {
    const prev = PlainPlan(before);
    const plan = PlainPlan("alpha\nbeta\nnew\ngamma\ndelta", prev);
    expect(plan.rows[0]).toBe(prev.rows[0]);
    expect(plan.rows[3].spans).toBe(prev.rows[2].spans);
    expect(plan.rows[3].line).toBe(3);
  });

  it("takes nothing from a plan with syntax colours", () => {
    const coloured: RenderPlan = { total_lines: 1, rows: [{ line: 0, spans: [{ text: "alpha", role: "keyword" }] }] };
    expect(PlainPlan("alpha", coloured)).toEqual(PlainPlan("alpha"));
  });
});

describe("baseName", () => {
  it.each([
    ["/home/u/a.py", "a.py"],
    ["C:\\x\\b.ts", "b.ts"],
    ["plain", "plain"],
    ["/dir/", "/dir/"],
    ["mixed\\dir/c", "c"],
  ])("%j", (path, name) => expect(baseName(path)).toBe(name));
});

describe("tabKey", () => {
  it("prefers the path over the name", () => {
    expect(tabKey({ path: "/a/b.go", name: "b.go" })).toBe("/a/b.go");
    expect(tabKey({ path: null, name: "untitled-1.txt" })).toBe("untitled-1.txt");
  });
});

describe("fitPlan", () => {
  // The back end's plan of a text: no row after a final line break.
  const backendPlan = (text: string): RenderPlan => {
    const lines = text.split("\n");
    if (text.endsWith("\n")) lines.pop();
    return {
      total_lines: lines.length,
      rows: lines.map((l, i) => ({ line: i, spans: [{ text: l, role: i % 2 ? "keyword" : "string" }] })),
    };
  };

  it.each(["", "a", "a\n", "a\nb\n\n", "\n", "x\ry\n"])("gives one row per line of %j", (text) => {
    const fitted = fitPlan(backendPlan(text), text);
    expect(fitted.rows.map((r) => r.spans.map((s) => s.text).join(""))).toEqual(text.split("\n"));
    expect(fitted.rows.every((r, i) => r.line === i)).toBe(true);
    expect(fitted.total_lines).toBe(backendPlan(text).total_lines);
  });

  it("leaves a plan with more rows than lines (a lone \\r) as it is", () => {
    const plan = {
      total_lines: 2,
      rows: [
        { line: 0, spans: [{ text: "x\r", role: "plain" as const }] },
        { line: 1, spans: [{ text: "y", role: "plain" as const }] },
      ],
    };
    expect(fitPlan(plan, "x\ry\n")).toBe(plan);
  });
});

describe("completePlan", () => {
  it("keeps a first screen's rows and gives every later line a plain row", () => {
    const text = "a\nb\nc\n";
    const first = { total_lines: 3, rows: [{ line: 0, spans: [{ text: "a", role: "keyword" as const }] }] };
    const whole = completePlan(first, text);
    expect(whole.total_lines).toBe(3);
    expect(whole.rows).toEqual([
      first.rows[0],
      { line: 1, spans: [{ text: "b", role: "plain" }] },
      { line: 2, spans: [{ text: "c", role: "plain" }] },
      { line: 3, spans: [{ text: "", role: "plain" }] },
    ]);
    expect(planText(whole)).toBe(text);
  });

  it("leaves a plan that holds every line as it is", () => {
    const plan = PlainPlan("x\ny");
    expect(completePlan(plan, "x\ny")).toBe(plan);
    const none = { total_lines: 2, rows: [] };
    expect(completePlan(none, "x\ny").rows).toEqual(PlainPlan("x\ny").rows);
  });
});
