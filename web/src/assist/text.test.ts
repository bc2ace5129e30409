import { describe, expect, it } from "vitest";
import { extractCode, extractStreamedCode, parseInline, parseMarkdown, stripFences } from "./text";

const F = "```";

describe("extractCode", () => {
  it.each([
    [
      "a fenced block with a language tag",
      `Here:\n${F}ts\nconst a = 1;\nconst b = 2;\n${F}\nDone.`,
      "const a = 1;\nconst b = 2;",
    ],
    ["a block without a closing fence", `${F}py\nx = 1\n`, `${F}py\nx = 1`],
    ["no fence", "  x = 1\n\n", "x = 1"],
    ["a fence with nothing after it on its line", `${F}`, F],
    ["an empty block", `${F}\n${F}`, ""],
    ["only the first block", `${F}\na\n${F}\n${F}\nb\n${F}`, "a"],
    ["a fence and code on one line with no newline", `${F}x${F}`, "x"],
  ])("%s", (_n, answer, code) => {
    expect(extractCode(answer)).toBe(code);
  });
});

describe("extractStreamedCode", () => {
  it.each([
    ["a block still open", `Sure:\n${F}py\nx = 1\ny = 3\n`, "x = 1\ny = 3"],
    ["only the fence so far", `${F}py`, ""],
    ["a closed block", `${F}\na\n${F}\ntail`, "a"],
    ["no fence", " plain \n", "plain"],
  ])("%s", (_n, stream, code) => {
    expect(extractStreamedCode(stream)).toBe(code);
  });
});

describe("stripFences", () => {
  it.each([
    ["the opening line and a closing fence", `${F}ts\nlet a;\n${F}  \n`, "let a;\n"],
    ["a stream still inside the block", `${F}ts\nlet a;`, "let a;"],
    ["an opening fence still being typed", `${F}t`, ""],
    ["text before the fence stays", `Sure:\n${F}\nx`, "Sure:\nx"],
    ["no fence", "plain", "plain"],
  ])("%s", (_n, text, shown) => {
    expect(stripFences(text)).toBe(shown);
  });
});

describe("MarkdownLite", () => {
  it("builds lists, headings and paragraphs", () => {
    const text = "# Title\nIntro **bold** and `code`.\n- one\n* two\n\n  - three\r\nAfter";
    expect(parseMarkdown(text)).toEqual([
      { kind: "heading", content: [{ kind: "text", text: "Title" }] },
      {
        kind: "paragraph",
        content: [
          { kind: "text", text: "Intro " },
          { kind: "bold", text: "bold" },
          { kind: "text", text: " and " },
          { kind: "code", text: "code" },
          { kind: "text", text: "." },
        ],
      },
      { kind: "list", items: [[{ kind: "text", text: "one" }], [{ kind: "text", text: "two" }]] },
      { kind: "list", items: [[{ kind: "text", text: "three" }]] },
      { kind: "paragraph", content: [{ kind: "text", text: "After" }] },
    ]);
  });

  it.each([
    ["**a*b**", [{ kind: "text", text: "**a*b**" }]],
    ["`a", [{ kind: "text", text: "`a" }]],
    ["#nospace", [{ kind: "text", text: "#nospace" }]],
  ])("leaves %j as text", (line, content) => {
    expect(parseInline(line)).toEqual(content);
    expect(parseMarkdown(line)).toEqual([{ kind: "paragraph", content }]);
  });
});
