// Render plans built and read on the page, and small name helpers.
import type { RenderPlan } from "./types";

/** The plan the page builds itself: one plain span per "\n"-separated line. */
export function PlainPlan(text: string): RenderPlan {
  const lines = text.split("\n");
  return {
    total_lines: lines.length,
    rows: lines.map((line, i) => ({ line: i, spans: [{ text: line, role: "plain" }] })),
  };
}

/**
 * A plan the back end made for `text`, with one row per "\n"-separated line of that text: the
 * back end counts no line after a final line break, the editor shows an empty one there.
 */
export function fitPlan(plan: RenderPlan, text: string): RenderPlan {
  if (!text.endsWith("\n")) return plan;
  let lines = 1;
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) lines++;
  if (plan.rows.length !== lines - 1) return plan;
  return { ...plan, rows: [...plan.rows, { line: plan.rows.length, spans: [{ text: "", role: "plain" }] }] };
}

/** The text of a plan: each row's span texts joined, rows joined with "\n". */
export function planText(plan: RenderPlan): string {
  return plan.rows.map((row) => row.spans.map((s) => s.text).join("")).join("\n");
}

/** The part after the last "/" or "\", or the whole path when that part is empty. */
export function baseName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const tail = path.slice(i + 1);
  return tail === "" ? path : tail;
}

/** What a tab is known by to the back end and to decisions by extension: path, else name. */
export function tabKey(tab: { path: string | null; name: string }): string {
  return tab.path ?? tab.name;
}
