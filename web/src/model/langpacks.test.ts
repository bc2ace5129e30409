import { describe, expect, it } from "vitest";
import { ALL_PACK_IDS, isInstalled, packOf, parseInstalled, withPack } from "./langpacks";

describe("packOf", () => {
  it.each([
    ["/home/u/app.py", "python"],
    ["C:\\src\\Main.JAVA", "java"],
    ["lib.c++", "cpp"],
    ["dir.ts/readme", null],
    ["notes.txt", null],
    ["Makefile", null],
    [".bashrc", null],
    ["a.b/c.tar.GZ", null],
    ["a.b/c.TOML", "toml"],
    ["x.h", "c"],
    ["icon.svg", "xml"],
  ])("%s → %s", (key, id) => {
    expect(packOf(key)?.id ?? null).toBe(id);
  });
});

it("a key without a package is always installed", () => {
  expect(isInstalled("notes.txt", [])).toBe(true);
  expect(isInstalled("a.py", [])).toBe(false);
  expect(isInstalled("a.py", ["python"])).toBe(true);
});

it("adds a package once and removes it", () => {
  expect(withPack(["json"], "python", true)).toEqual(["json", "python"]);
  expect(withPack(["json", "python"], "python", true)).toEqual(["json", "python"]);
  expect(withPack(["json", "python"], "json", false)).toEqual(["python"]);
});

it.each([
  [null, ALL_PACK_IDS],
  ["not json", ALL_PACK_IDS],
  ['{"a":1}', ALL_PACK_IDS],
  ["[]", []],
  ['["rust", 3, "go"]', ["rust", "go"]],
])("stored %j", (stored, expected) => {
  expect(parseInstalled(stored)).toEqual(expected);
});
