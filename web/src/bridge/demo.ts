// The sample document shown before anything is opened.
import type { RenderPlan, Span, StyleRole } from "../lib/types";

const s = (text: string, role: StyleRole): Span => ({ text, role });
const kw = (t: string) => s(t, "keyword");
const p = (t: string) => s(t, "plain");
const pu = (t: string) => s(t, "punctuation");
const fn = (t: string) => s(t, "function");

const rows: Span[][] = [
  [kw("import"), p(" "), pu("{"), p(" useMemo "), pu("}"), p(" "), kw("from"), p(" "), s('"react"', "string"), pu(";")],
  [p("")],
  [
    kw("export"),
    p(" "),
    kw("function"),
    p(" "),
    fn("total"),
    pu("("),
    p("files: "),
    s("File", "type"),
    pu("["),
    pu("]"),
    pu(")"),
    p(" "),
    pu("{"),
  ],
  [
    p("  "),
    kw("return"),
    p(" files"),
    pu("."),
    fn("reduce"),
    pu("("),
    pu("("),
    p("n"),
    pu(","),
    p(" f"),
    pu(")"),
    p(" "),
    pu("=>"),
    p(" n "),
    pu("+"),
    p(" f"),
    pu("."),
    s("size", "attribute"),
    pu(","),
    p(" "),
    s("0", "number"),
    pu(")"),
    pu(";"),
  ],
  [pu("}")],
];

export const DemoDocument: {
  language: string;
  eol: string;
  encoding: string;
  plan: RenderPlan;
} = {
  language: "TypeScript React",
  eol: "LF",
  encoding: "UTF-8",
  plan: { total_lines: 5, rows: rows.map((spans, line) => ({ line, spans })) },
};
