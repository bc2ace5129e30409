import { describe, expect, it } from "vitest";
import { convertLocal, formatLocal, words } from "./preview";
import { jsonMinify, jsonReindent } from "./json";
import { DemoDocument } from "./demo";
import { planText } from "../lib/plan";

describe("local conversions", () => {
  it.each([
    ["hex.decode", "41 42", "AB"],
    ["hex.decode", " 4\n1\t4 2 ", "AB"],
    ["hex.decode", "c3a9", "é"],
    ["hex.decode", "ff41", "\uFFFDA"],
    ["hex.encode", "Aé", "41c3a9"],
    ["case.snake", "parseJSONValue x-y", "parse_jsonvalue_x_y"],
    ["case.kebab", "parseJSONValue x-y", "parse-jsonvalue-x-y"],
    ["case.camel", "hello_big WORLD", "helloBigWorld"],
    ["case.title", "  hello__wORLD-x2y ", "Hello W Orld X2y"],
    ["case.snake", "v2Api", "v2_api"],
    ["case.snake", "__", ""],
    ["case.upper", "straße", "STRASSE"],
    ["case.lower", "ÀB", "àb"],
    ["lines.sort", "b\na", "a\nb\n"],
    ["lines.sort", "b\na\n", "a\nb\n"],
    ["lines.sort", "B\na\nZ", "B\nZ\na\n"],
    ["lines.sortdesc", "b\nc\na\n", "c\nb\na\n"],
    ["lines.dedupe", "x\ny\nx\n\n\ny", "x\ny\n\n"],
    ["lines.reverse", "1\n2\n3\n", "3\n2\n1\n"],
    ["lines.reverse", "1\n2\n\n", "\n2\n1\n"],
    ["base64.encode", "héllo", "aMOpbGxv"],
    ["base64.decode", "  aMOpbGxv\n", "héllo"],
    ["url.encode", "a b/ü-_.!~*'()", "a%20b%2F%C3%BC-_.!~*'()"],
    ["url.decode", "a%20b+c%C3%BC", "a b+cü"],
    [
      "json.minify",
      '{ "b": 1,\n  "a": [ 1, 2 ], "10": 12345678901234567890 }',
      '{"b":1,"a":[1,2],"10":12345678901234567890}',
    ],
  ])("%s of %j", async (op, input, expected) => {
    await expect(convertLocal(op, input)).resolves.toBe(expected);
  });

  it.each([
    ["hex.decode", "414", "odd number of hex digits"],
    ["hex.decode", "4g41", 'invalid hex digits "4g" at position 0'],
    ["hex.decode", "41+-", 'invalid hex digits "+-" at position 2'],
    ["hash.sha256", "x", "available in the app"],
    ["json>yaml", "{}", "available in the app"],
  ])("%s of %j rejects with %j", async (op, input, message) => {
    await expect(convertLocal(op, input)).rejects.toBe(message);
  });

  it.each([
    ["base64.decode", "@@@"],
    ["base64.decode", "/w=="], // the byte ff is not UTF-8
    ["url.decode", "%E0%A4%A"],
    ["url.decode", "%zz"],
    ["json.minify", "{bad"],
  ])("%s of %j rejects with a message", async (op, input) => {
    const e = await convertLocal(op, input).catch((x) => x);
    expect(typeof e).toBe("string");
    expect(e).not.toBe("");
  });
});

describe("words", () => {
  it.each([
    ["fooBar", ["foo", "Bar"]],
    ["HTTPServer", ["HTTPServer"]],
    ["a1B", ["a1", "B"]],
    ["x\u00a0y", ["x", "y"]],
    ["", []],
  ])("%j", (text, expected) => expect(words(text)).toEqual(expected));
});

describe("JSON from tokens", () => {
  const src =
    '{"z":1,"2":{"s":"a\\u00e9\\"}","n":-1.50e+3,"big":9007199254740993},"e":[],"o":{},"l":[true,false,null]}';
  it("re-indents keeping key order, digits and escapes", () => {
    expect(jsonReindent(src)).toBe(
      [
        "{",
        '  "z": 1,',
        '  "2": {',
        '    "s": "a\\u00e9\\"}",',
        '    "n": -1.50e+3,',
        '    "big": 9007199254740993',
        "  },",
        '  "e": [],',
        '  "o": {},',
        '  "l": [',
        "    true,",
        "    false,",
        "    null",
        "  ]",
        "}",
      ].join("\n"),
    );
  });
  it("round-trips through minify", () => {
    expect(jsonMinify(jsonReindent(src))).toBe(src);
  });
  it.each([
    ['"x"', '"x"'],
    ["12", "12"],
    [" [ ] ", "[]"],
    ["null", "null"],
  ])("handles the scalar or empty document %j", (t, expected) => {
    expect(jsonMinify(t)).toBe(expected);
    expect(jsonReindent(t)).toBe(expected);
  });
});

describe("local Format Document", () => {
  it.each([
    [
      "JSON",
      '{"a":[1,{"b":2}]}',
      { text: '{\n  "a": [\n    1,\n    {\n      "b": 2\n    }\n  ]\n}\n', formatter: "json" },
    ],
    ["Python", "x = 1  \t\ny = 2\t\n\n\n", { text: "x = 1\ny = 2\n", formatter: "tidy" }],
    ["Plain Text", "", { text: "\n", formatter: "tidy" }],
  ])("%s", (language, text, expected) => expect(formatLocal(language, text)).toEqual(expected));

  it("reports invalid JSON", () => {
    expect(() => formatLocal("JSON", "{")).toThrow("invalid JSON");
  });
});

describe("DemoDocument", () => {
  it("reads as the sample component", () => {
    expect(planText(DemoDocument.plan)).toBe(
      [
        'import { useMemo } from "react";',
        "",
        "export function total(files: File[]) {",
        "  return files.reduce((n, f) => n + f.size, 0);",
        "}",
      ].join("\n"),
    );
    expect(DemoDocument.plan.rows.map((r) => r.line)).toEqual([0, 1, 2, 3, 4]);
  });
});
