import { describe, expect, it } from "vitest";
import { type CharColumn, type Utf16Column, charColumn, pageDiagnostics, utf16Column, utf16OfChar } from "./units";
import type { BackendDiagnostic } from "./types";

// Lines with a character outside the Basic Multilingual Plane (two code units) or a combining
// mark (a character of its own, one code unit) before "os", the name a mark underlines.
const LINES = [
  { name: "emoji", line: 's = "😀"; import os' },
  { name: "CJK Extension B", line: 't = "𠀀"; import os' },
  { name: "combining mark", line: 'u = "e\u0301"; import os' },
  { name: "two emoji and a flag", line: '"😀😀🇫🇷" + os' },
  { name: "plain", line: "import os" },
];

const charsBefore = (line: string, i: number) => [...line.slice(0, i)].length;

describe("utf16OfChar", () => {
  it.each(LINES)("the back end's column of os after a $name is the page's column of os", ({ line }) => {
    const at = line.indexOf("os");
    expect(utf16OfChar(line, charColumn(charsBefore(line, at)))).toBe(at);
    expect(utf16OfChar(line, charColumn(charsBefore(line, at) + 2))).toBe(at + 2);
  });

  it("counts past the line's end as many units as characters", () => {
    expect(utf16OfChar("😀", charColumn(1))).toBe(2);
    expect(utf16OfChar("😀", charColumn(3))).toBe(4);
    expect(utf16OfChar("", charColumn(5))).toBe(5);
  });

  it("takes a lone surrogate as one character", () => {
    expect(utf16OfChar("\ud83dx", charColumn(1))).toBe(1);
  });
});

describe("pageDiagnostics", () => {
  const d = (line: number, s: number, e: number): BackendDiagnostic => ({
    line,
    start_col: charColumn(s),
    end_col: charColumn(e),
    severity: "error",
    message: "m",
  });

  it("converts each finding with its own line; a line the text lacks keeps its columns", () => {
    const text = 's = "😀"; import os\nimport os\n𠀀𠀀x\n';
    const out = pageDiagnostics([d(0, 16, 18), d(1, 7, 9), d(2, 2, 3), d(9, 4, 5)], text);
    expect(out.map((x) => [x.line, x.start_col, x.end_col])).toEqual([
      [0, 17, 19],
      [1, 7, 9],
      [2, 4, 5],
      [9, 4, 5],
    ]);
    expect(out[0].message).toBe("m");
    expect(pageDiagnostics([], text)).toEqual([]);
  });
});

describe("the two units", () => {
  it("do not mix", () => {
    const c: CharColumn = charColumn(3);
    const u: Utf16Column = utf16Column(3);
    // @ts-expect-error a character column is not a UTF-16 column
    const wrong: Utf16Column = c;
    // @ts-expect-error nor the other way round
    const wrong2: CharColumn = u;
    // @ts-expect-error a plain number is neither
    const wrong3: Utf16Column = 3;
    expect([wrong, wrong2, wrong3]).toEqual([3, 3, 3]);
  });
});
