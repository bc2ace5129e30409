import { describe, expect, it } from "vitest";
import { kindGlyph, outlineOf, outlineRules } from "./outline";

const one = (line: string, language: string) => {
  const items = outlineOf(line, language);
  return items.length ? `${items[0].kind} ${items[0].name}` : null;
};

describe("outline rules per language", () => {
  it.each([
    ["TypeScript React", "export default async function main() {", "fn main"],
    ["TypeScript", "export const f = async (", "fn f"],
    ["JavaScript", "const x = 1", null],
    ["JavaScript React", "  const g = (a) => a", "fn g"],
    ["TypeScript", "export abstract class Shape<T> {", "class Shape"],
    ["TypeScript", "interface Props {", "type Props"],
    ["TypeScript", "export type Id = string;", "type Id"],
    ["TypeScript", "enum Color { Red }", "type Color"],
    ["TypeScript", "function $el_1() {}", "fn $el_1"],
    ["Python", "    def run(self):", "fn run"],
    ["Python", "class Tree(Base):", "class Tree"],
    ["Python", "define = 1", null],
    ["Rust", "impl Display for Point {", "impl Point"],
    ["Rust", "impl Point {", "impl Point"],
    ["Rust", "impl fmt::Display for Wrapper<T> {", "impl Wrapper"],
    ["Rust", "impl<T> From<T> for Wrapper<T> {", null],
    ["Rust", "pub async fn serve() {", "fn serve"],
    ["Rust", "pub struct Point {", "type Point"],
    ["Rust", "trait Shape {", "type Shape"],
    ["C#", "public static class Program", "class Program"],
    ["C#", "  internal interface IThing", "type IThing"],
    ["C#", "public void Main()", null],
    ["CSS", "a:hover, ul > li {", "sel a:hover, ul > li"],
    ["CSS", ".btn:hover, .btn > span {", null],
    ["CSS", "#main{", "sel #main"],
    ["CSS", "  body  {", "sel body"],
    ["CSS", ".a .b {", null],
    ["SCSS", "  &:hover {", null],
    ["SCSS", "nav ul {", "sel nav ul"],
    ["Markdown", "## Install", "h Install"],
    ["Markdown", "####### seven", null],
    ["Markdown", "#tag", null],
    ["Markdown", "###   Spaced title  ", "h Spaced title"],
    ["JSON", '  "name": 1', null],
    ["YAML", "name: x", "key name"],
    ["YAML", "  nested: x", null],
    ["TOML", "build-dir : out", "key build-dir"],
  ])("%s: %j", (language, line, want) => {
    expect(one(line, language)).toBe(want);
  });

  it.each(["Plain Text", "HTML", "XML", "Shell", "Go", "SQL", "Java", "C", "C++"])("%s has no rules", (language) => {
    expect(outlineRules(language)).toEqual([]);
    expect(outlineOf("function f() {\nclass A {\n# h\nkey: 1", language)).toEqual([]);
  });

  it("lists items in text order, one per line, first rule first", () => {
    const text = ["class A {", "  function b() {}", "", "export const c = () => 1", "export function class_() {}"].join(
      "\n",
    );
    expect(outlineOf(text, "TypeScript")).toEqual([
      { name: "A", kind: "class", line: 0 },
      { name: "b", kind: "fn", line: 1 },
      { name: "c", kind: "fn", line: 3 },
      { name: "class_", kind: "fn", line: 4 },
    ]);
  });

  it.each([
    ["fn", "ƒ"],
    ["class", "T"],
    ["type", "T"],
    ["impl", "T"],
    ["h", "#"],
    ["sel", "◦"],
    ["key", "◦"],
  ] as const)("glyph of %s", (kind, glyph) => expect(kindGlyph(kind)).toBe(glyph));
});

// Lines that make a matcher with overlapping repetitions of white space try every split of it
// (seconds per line); these must come back at once, with the same answers.
describe("pathological lines", () => {
  const blanks = " ".repeat(40_000);
  const tabs = "\t".repeat(40_000);
  const mixed = " \t".repeat(20_000);
  it.each([
    ["CSS", blanks, null],
    ["CSS", blanks + "{", "sel "],
    ["CSS", mixed + "x", null],
    ["SCSS", "a" + blanks + "b", null],
    ["C#", blanks, null],
    ["C#", tabs + "class X", "class X"],
    ["C#", mixed, null],
    ["Rust", "impl" + blanks, null],
    ["Rust", "impl" + blanks + "x", "impl x"],
    ["Rust", "impl " + "for ".repeat(10_000), "impl for"],
    ["Markdown", "#" + blanks + "\r", null],
    ["Markdown", "#" + blanks + "\rtitle", "h title"],
    ["TypeScript", blanks, null],
    ["Python", tabs, null],
    ["YAML", "a".repeat(40_000), null],
  ])("%s", (language, line, want) => {
    expect(one(line, language)).toBe(want);
  });
});

// The straightforward forms of the rewritten patterns, which backtrack heavily on long blank runs;
// on short lines they must agree with the rules in use on every line.
const PLAIN: Record<string, { source: string; group: number; alphabet: string[] }> = {
  CSS: { source: "^\\s*([.#]?[A-Za-z0-9_\\-:, >]+)\\s*\\{", group: 1, alphabet: [" ", "\t", ".", "#", "a", ">", "{"] },
  "C#": {
    source: "^\\s*(?:public|private|protected|internal|static|\\s)*class\\s+([A-Za-z0-9_]+)",
    group: 1,
    alphabet: ["public", "static", " ", "\t", "class", "x", "pub"],
  },
  Rust: {
    source: "^\\s*impl(?:\\s+[^{]*?\\bfor\\b)?\\s+([A-Za-z0-9_]+)",
    group: 1,
    alphabet: ["impl", " ", "\t", "for", "x", "{", "<"],
  },
  Markdown: { source: "^(#{1,6})\\s+(.+)$", group: 2, alphabet: ["#", " ", "\t", "\r", "x", "\u2028"] },
};

function* words(alphabet: string[], maxLen: number): Generator<string> {
  let level = [""];
  yield "";
  for (let n = 1; n <= maxLen; n++) {
    const next: string[] = [];
    for (const w of level) for (const a of alphabet) next.push(w + a);
    yield* next;
    level = next;
  }
}

function* randomWords(alphabet: string[], count: number, maxLen: number): Generator<string> {
  let seed = 12345;
  const rnd = (n: number) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  };
  for (let i = 0; i < count; i++) {
    let w = "";
    for (let k = rnd(maxLen + 1); k > 0; k--) w += alphabet[rnd(alphabet.length)];
    yield w;
  }
}

describe("rewritten patterns agree with their plain forms", () => {
  it.each(Object.entries(PLAIN))(
    "%s",
    (language, { source, group, alphabet }) => {
      const plain = new RegExp(source);
      const kind = language === "C#" ? "class" : undefined;
      const rules = outlineRules(language).filter((r) => kind === undefined || r.kind === kind);
      const ours = (line: string) => {
        for (const r of rules) {
          const name = r.re.exec(line)?.[r.group];
          if (name) return name.trim();
        }
        return null;
      };
      const theirs = (line: string) => {
        const name = plain.exec(line)?.[group];
        return name ? name.trim() : null;
      };
      let checked = 0;
      for (const gen of [words(alphabet, 6), randomWords(alphabet, 20_000, 14)]) {
        for (const line of gen) {
          if (ours(line) !== theirs(line)) expect({ line, ours: ours(line) }).toEqual({ line, ours: theirs(line) });
          checked++;
        }
      }
      expect(checked).toBeGreaterThan(20_000);
    },
    30_000,
  );
});
