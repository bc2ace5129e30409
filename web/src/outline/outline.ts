// The outline: symbols found line by line with a few regular expressions per language (no
// syntax tree). Pure; OutlinePanel.tsx shows the result.

export type OutlineKind = "fn" | "class" | "type" | "impl" | "sel" | "h" | "key";

export interface OutlineItem {
  name: string;
  kind: OutlineKind;
  /** Line index from 0. */
  line: number;
}

/** A pattern tried against one line, the kind it yields and the group holding the name. */
export interface OutlineRule {
  re: RegExp;
  kind: OutlineKind;
  group: number;
}

const rule = (source: string, kind: OutlineKind, group = 1): OutlineRule => ({ re: new RegExp(source), kind, group });

const SCRIPT: OutlineRule[] = [
  rule("^\\s*(?:export\\s+)?(?:default\\s+)?(?:async\\s+)?function\\s+([A-Za-z0-9_$]+)", "fn"),
  rule("^\\s*(?:export\\s+)?(?:abstract\\s+)?class\\s+([A-Za-z0-9_$]+)", "class"),
  rule("^\\s*(?:export\\s+)?interface\\s+([A-Za-z0-9_$]+)", "type"),
  rule("^\\s*(?:export\\s+)?type\\s+([A-Za-z0-9_$]+)", "type"),
  rule("^\\s*(?:export\\s+)?enum\\s+([A-Za-z0-9_$]+)", "type"),
  rule("^\\s*(?:export\\s+)?const\\s+([A-Za-z0-9_$]+)\\s*=\\s*(?:async\\s*)?\\(", "fn"),
];

const PYTHON: OutlineRule[] = [
  rule("^\\s*def\\s+([A-Za-z0-9_]+)", "fn"),
  rule("^\\s*class\\s+([A-Za-z0-9_]+)", "class"),
];

// Some patterns below are written so that no two repetitions can take the same white space:
// with overlapping repetitions a long line of blanks makes the matcher try every split of it,
// which takes seconds. Each matches exactly the lines (and names) of its plain form, which the
// tests compare against.

const RUST: OutlineRule[] = [
  rule("^\\s*(?:pub\\s+)?(?:async\\s+)?fn\\s+([A-Za-z0-9_]+)", "fn"),
  rule("^\\s*(?:pub\\s+)?struct\\s+([A-Za-z0-9_]+)", "type"),
  rule("^\\s*(?:pub\\s+)?enum\\s+([A-Za-z0-9_]+)", "type"),
  rule("^\\s*(?:pub\\s+)?trait\\s+([A-Za-z0-9_]+)", "type"),
  // "impl Trait for Name" or "impl Name"; the lazy run after one blank takes any further blanks.
  rule("^\\s*impl(?:\\s[^{]*?\\bfor\\b)?\\s+([A-Za-z0-9_]+)", "impl"),
];

// Modifiers and white space in any order before the keyword (the repetition covers leading blanks).
const CSHARP_MODIFIERS = "(?:public|private|protected|internal|static|\\s)*";
const CSHARP: OutlineRule[] = [
  rule(`^${CSHARP_MODIFIERS}class\\s+([A-Za-z0-9_]+)`, "class"),
  rule(`^${CSHARP_MODIFIERS}(?:interface)\\s+([A-Za-z0-9_]+)`, "type"),
];

// A selector before "{": an optional "." or "#", then names, combinators, commas, colons and
// blanks. The name is the selector with its blanks trimmed: it runs from its first non-blank to
// its last non-blank character, so the inner run ends on a non-blank and the blanks around it
// belong to the white space on either side. A lone "." or "#" needs a blank after it. A line of
// white space alone before "{" counts when it holds a plain blank (its name is empty).
const SEL_CHAR = "A-Za-z0-9_\\-:,>";
const STYLE: OutlineRule[] = [
  rule(`^\\s*((?:[.#] *)?[${SEL_CHAR}](?:[${SEL_CHAR} ]*[${SEL_CHAR}])?|[.#] )\\s*\\{`, "sel"),
  rule("^[^\\S ]*( )\\s*\\{", "sel"),
];

// A heading: one to six "#", white space, then the title up to the end of the line. Line
// separators other than "\n" may stand only in the white space.
const LINE_SEP = "\\n\\r\\u2028\\u2029";
const MARKDOWN: OutlineRule[] = [rule(`^(#{1,6})(?:\\s|\\s*[${LINE_SEP}])([^${LINE_SEP}]+)$`, "h", 2)];

const DATA: OutlineRule[] = [rule("^([A-Za-z0-9_-]+)\\s*:", "key")];

/** The rules for a language display name (none for languages without an outline). */
export function outlineRules(language: string): OutlineRule[] {
  const l = language.toLowerCase();
  if (l.includes("typescript") || l.includes("javascript")) return SCRIPT;
  if (l.includes("python")) return PYTHON;
  if (l.includes("rust")) return RUST;
  if (l.includes("c#")) return CSHARP;
  if (l === "css" || l.includes("scss")) return STYLE;
  if (l.includes("markdown")) return MARKDOWN;
  if (l === "yaml" || l === "json" || l === "toml") return DATA;
  return [];
}

/** The symbols of a text, in text order: at most one per line, the first rule that names one. */
export function outlineOf(text: string, language: string): OutlineItem[] {
  const rules = outlineRules(language);
  if (rules.length === 0) return [];
  const items: OutlineItem[] = [];
  const lines = text.split("\n");
  for (let line = 0; line < lines.length; line++) {
    for (const r of rules) {
      const name = r.re.exec(lines[line])?.[r.group];
      if (name) {
        items.push({ name: name.trim(), kind: r.kind, line });
        break;
      }
    }
  }
  return items;
}

const GLYPHS: Record<OutlineKind, string> = { fn: "ƒ", class: "T", type: "T", impl: "T", h: "#", sel: "◦", key: "◦" };

/** The glyph shown before an item of a kind. */
export function kindGlyph(kind: OutlineKind): string {
  return GLYPHS[kind];
}
