import { describe, expect, it } from "vitest";
import { PlainPlan, baseName, planText, tabKey } from "./plan";

describe("PlainPlan and planText", () => {
  it.each(["", "a", "a\n", "a\r\nb\n\nc", "\n\n"])("round-trips %j", (text) => {
    const plan = PlainPlan(text);
    expect(plan.total_lines).toBe(text.split("\n").length);
    expect(plan.rows.every((r, i) => r.line === i && r.spans.length === 1 && r.spans[0].role === "plain")).toBe(true);
    expect(planText(plan)).toBe(text);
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
