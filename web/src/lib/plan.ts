// Render plans built and read on the page, and small name helpers.
import type { RenderPlan, Row } from "./types";

/**
 * The plan the page builds itself: one plain span per "\n"-separated line. Given the plan of an
 * earlier text, lines that kept their text keep their spans (matched at the same index or, after
 * lines were added or removed, at the same distance from the end): a large file's plan after a
 * small edit then makes few new objects.
 */
export function PlainPlan(text: string, previous?: RenderPlan): RenderPlan {
  const lines = text.split("\n");
  const old = previous?.rows ?? [];
  const shift = old.length - lines.length;
  return {
    total_lines: lines.length,
    rows: lines.map((line, i) => {
      const same = plainRow(old[i], line);
      if (same) return same.line === i ? same : { line: i, spans: same.spans };
      const moved = shift !== 0 ? plainRow(old[i + shift], line) : null;
      return { line: i, spans: moved ? moved.spans : [{ text: line, role: "plain" }] };
    }),
  };
}

function plainRow(row: Row | undefined, line: string): Row | null {
  if (!row || row.spans.length !== 1) return null;
  const span = row.spans[0];
  return span.role === "plain" && span.text === line ? row : null;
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

/**
 * A plan with a row for every "\n"-separated line of `text`: the rows it holds for lines at its
 * start stay, the lines after them get plain rows (a plan of a first screen made whole).
 */
export function completePlan(plan: RenderPlan, text: string): RenderPlan {
  const lines = text.split("\n");
  if (plan.rows.length >= lines.length) return plan;
  const rows = plan.rows.slice();
  for (let i = rows.length; i < lines.length; i++) rows.push({ line: i, spans: [{ text: lines[i], role: "plain" }] });
  return { ...plan, rows };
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
