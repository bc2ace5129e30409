// The checker against the real language service and the embedded library files.
import ts from "typescript";
import libs from "virtual:ts-libs";
import { beforeAll, describe, expect, it } from "vitest";
import { MAX_FINDINGS, SKIPPED_CODES, createTsChecker } from "./checker";
import { tsLanguageOf } from "./language";

const checker = createTsChecker(ts, libs);

// The first check parses the library files: seconds, once.
beforeAll(() => void checker.diagnostics("typescript", ""), 120_000);

describe("tsLanguageOf", () => {
  it.each([
    ["src/App.tsx", "typescriptreact"],
    ["a.TS", "typescript"],
    ["a.mts", "typescript"],
    ["a.cts", "typescript"],
    ["a.jsx", "javascriptreact"],
    ["a.js", "javascript"],
    ["a.mjs", "javascript"],
    ["a.cjs", "javascript"],
    ["a.py", null],
    ["tsx", "typescriptreact"],
    ["dir.ts/notes", null],
    ["a.toString", null],
  ])("%s is %s", (key, id) => expect(tsLanguageOf(key)).toBe(id));
});

describe("tsDiagnostics", () => {
  it("embeds the 99 library files", () => {
    const names = Object.keys(libs).sort();
    expect(names.length).toBe(99);
    expect(names[0]).toBe("lib.decorators.d.ts");
    expect(names[98]).toBe("lib.webworker.iterable.d.ts");
  });

  it("gives the first 200 findings of a text with more", () => {
    const text = Array.from({ length: 300 }, (_, i) => `console.log(missing_${i});`).join("\n");
    const marks = checker.diagnostics("javascript", text);
    expect(marks.length).toBe(MAX_FINDINGS);
    expect([marks[0].line, marks[199].line]).toEqual([0, 199]);
  });

  it("marks a misspelt name but not a package that does not exist", () => {
    const text = 'import { x } from "no-such-package";\nconst total = 1;\nconsole.log(totl, x);\n';
    const marks = checker.diagnostics("typescript", text);
    expect(marks).toEqual([
      {
        line: 2,
        start_col: 12,
        end_col: 16,
        severity: "error",
        message: "Cannot find name 'totl'. Did you mean 'total'?",
      },
    ]);
  });

  it("knows the DOM and ES2020 library, and skips the JSX and module findings", () => {
    const text =
      'import React from "react";\nimport { a } from "./local";\n' +
      "export const App = () => <div>{document.title.padStart(2)}{[1].flat()}{a}</div>;\n" +
      "const big = 10n;\n";
    expect(checker.diagnostics("typescriptreact", text)).toEqual([]);
  });

  it("joins nested message levels with a line break and two spaces a level", () => {
    const text =
      "interface P { a: number; b: string }\nconst p: P = { a: 1, b: 2 };\nlet q: { x: { y: number } } = { x: { y: 's' } };\n";
    const marks = checker.diagnostics("typescript", text);
    expect(marks.map((m) => [m.line, m.start_col, m.end_col, m.message])).toEqual([
      [1, 21, 22, "Type 'number' is not assignable to type 'string'."],
      [2, 37, 38, "Type 'string' is not assignable to type 'number'."],
    ]);
    const nested = checker.diagnostics("typescript", "const f: (a: string) => void = (a: number) => {};\n");
    expect(nested).toHaveLength(1);
    expect(nested[0].message).toBe(
      "Type '(a: number) => void' is not assignable to type '(a: string) => void'.\n" +
        "  Types of parameters 'a' and 'a' are incompatible.\n" +
        "    Type 'string' is not assignable to type 'number'.",
    );
  });

  it("checks JavaScript too, as the .jsx virtual file", () => {
    expect(checker.diagnostics("javascript", "const a = 1;\na = 2;\n")).toEqual([
      {
        line: 1,
        start_col: 0,
        end_col: 1,
        severity: "error",
        message: "Cannot assign to 'a' because it is a constant.",
      },
    ]);
    // JSX in a .mjs file is fine: it is checked under the name /main.jsx.
    expect(checker.diagnostics("javascript", "export const e = <b>hi</b>;\n")).toEqual([]);
  });

  it("marks a finding at the very end of the text one column wide", () => {
    const marks = checker.diagnostics("typescript", "let s = 'abc");
    expect(marks[0]).toMatchObject({ line: 0, start_col: 12, end_col: 13, severity: "error" });
  });

  it("places marks on the editor's \\n-separated lines, in UTF-16 code units", () => {
    // The service itself counts U+2028 as a line break; the editor does not.
    const marks = checker.diagnostics("typescript", "const s = '😀\u2028'; foo();\nfoo();\n");
    expect(marks).toEqual([
      { line: 0, start_col: 17, end_col: 20, severity: "error", message: "Cannot find name 'foo'." },
      { line: 1, start_col: 0, end_col: 3, severity: "error", message: "Cannot find name 'foo'." },
    ]);
  });

  it.each([
    [2307, 'import { a } from "no-such-package";\nconsole.log(a);\n', /^Cannot find module 'no-such-package'/],
    [2306, 'import type { X } from "/lib.es5.d.ts";\nexport type Y = X;\n', /is not a module/],
    [2688, '/// <reference types="node" />\nexport {};\n', /^Cannot find type definition file for 'node'/],
  ])(
    "skips code %i, a finding one file without its project cannot settle",
    (code, text, message) => {
      // With only this code let through, the service reports one finding more: the skipped one.
      const letThrough = createTsChecker(ts, libs, new Set([...SKIPPED_CODES].filter((c) => c !== code)));
      const all = letThrough.diagnostics("typescript", text);
      const kept = checker.diagnostics("typescript", text);
      expect(all.length).toBe(kept.length + 1);
      expect(all.filter((d) => !kept.some((k) => k.message === d.message)).map((d) => d.message)).toEqual([
        expect.stringMatching(message),
      ]);
    },
    60_000,
  );
});

describe("tsFix", () => {
  it("removes only the unused import and counts the service's changes", () => {
    const text =
      'import { used } from "a";\nimport { unused } from "b";\nimport def, { half, gone } from "c";\nused(def, half);\n';
    expect(checker.fix("typescript", text)).toEqual({
      // Without formatting options the service writes the shortened import without a blank.
      text: 'import { used } from "a";\nimport def,{ half } from "c";\nused(def, half);\n',
      applied: 3,
      syntaxErrorLine: null,
    });
  });

  it("leaves a text with a syntax error unchanged and names its line", () => {
    const text = 'import { unused } from "b";\n\nconst a = 1;\nconst b = (;\n';
    expect(checker.fix("typescript", text)).toEqual({ text, applied: 0, syntaxErrorLine: 3 });
  });

  it("answers applied 0 when nothing is unused", () => {
    const text = 'import { a } from "a";\na();\n';
    expect(checker.fix("javascript", text)).toEqual({ text, applied: 0, syntaxErrorLine: null });
  });
});
