import { describe, expect, it } from "vitest";
import { filterItems, formatItems, sniffFormat, CONVERT_GROUPS } from "./formats";

describe("sniffFormat", () => {
  it.each([
    ["", null],
    ["   \n ", null],
    ['{"a": 1}', "json"],
    ["[1, 2]", "json"],
    ["a = 1\nb = 'x'", "toml"],
    ["[server]\nport = 80", "toml"],
    ["[server]", "toml"],
    ["name: x\nlist:\n  - a", "yaml"],
    ["- a\n- b", "yaml"],
    ["a = 1\nb: 2", "yaml"],
    ["key:value", null],
    ["plain words", null],
    ["[]x", null],
    ["a =", null],
  ])("%j is %j", (text, expected) => {
    expect(sniffFormat(text)).toBe(expected);
  });
});

describe("formatItems", () => {
  const ids = (language: string, text: string) => formatItems(language, text).map((i) => `${i.id} ${i.label}`);
  it.each([
    ["YAML", "", ["yaml>json JSON", "yaml>toml TOML"]],
    ["TOML", "{}", ["toml>json JSON", "toml>yaml YAML"]],
    ["JSON", "", ["json>yaml YAML", "json>toml TOML", "json.minify Minify"]],
    ["Plain Text", '{"a": [1]}', ["json>yaml YAML", "json>toml TOML", "json.minify Minify"]],
    ["Plain Text", "key = value", ["toml>json JSON", "toml>yaml YAML"]],
    ["Python", "print(1)", []],
  ])("%s %j", (language, text, expected) => {
    expect(ids(language, text)).toEqual(expected);
  });
});

it("filters a group's options by label, ignoring case", () => {
  const encode = CONVERT_GROUPS[0].items;
  expect(filterItems(encode, "DEC").map((i) => i.id)).toEqual([
    "base64.decode",
    "url.decode",
    "hex.decode",
    "jwt.decode",
  ]);
  expect(filterItems(encode, "").length).toBe(7);
  expect(filterItems(encode, "zzz")).toEqual([]);
});
