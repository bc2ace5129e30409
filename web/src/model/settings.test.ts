import { describe, expect, it } from "vitest";
import { ALL_PACK_IDS, isInstalled, parseInstalled } from "./langpacks";
import {
  dragDockWidth,
  editorMetrics,
  parseDockWidth,
  parseZoom,
  readSettings,
  writeSetting,
  zoomStep,
  type KeyValueStore,
} from "./settings";

const mapStore = (entries: Record<string, string>): KeyValueStore & { data: Map<string, string> } => {
  const data = new Map(Object.entries(entries));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
};

describe("stored values", () => {
  it.each([
    [null, 1],
    ["1", 1],
    ["0.7", 0.7],
    ["1.8", 1.8],
    ["1.25", 1.25],
    ["0.69", 1],
    ["1.81", 1],
    ["2", 1],
    ["", 1],
    ["abc", 1],
    ["1.2px", 1],
    ["NaN", 1],
    ["Infinity", 1],
    ["0x1", 1],
  ])("zoom %j gives %j", (v, z) => expect(parseZoom(v)).toBe(z));

  it.each([
    [null, 220],
    ["140", 140],
    ["560", 560],
    ["300", 300],
    ["300.4", 300],
    ["100", 220],
    ["561", 220],
    ["", 220],
    ["wide", 220],
  ])("dock width %j gives %j", (v, w) => expect(parseDockWidth(v)).toBe(w));

  it("reads every default from empty storage, and without storage", () => {
    const defaults = {
      theme: "cobalt",
      zoom: 1,
      wrap: false,
      formatOnSave: false,
      fixOnSave: true,
      styleLint: true,
      dockWidth: 220,
      langpacks: [...ALL_PACK_IDS],
    };
    expect(readSettings(mapStore({}))).toEqual(defaults);
    expect(readSettings(null)).toEqual(defaults);
    const throwing: KeyValueStore = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readSettings(throwing)).toEqual(defaults);
    expect(() => writeSetting(throwing, "vorpane-theme", "nord")).not.toThrow();
  });

  it.each([
    [null, ALL_PACK_IDS],
    ['["python","rust"]', ["python", "rust"]],
    ["[]", []],
    ['["go", 3, null]', ["go"]],
    ["python", ALL_PACK_IDS],
    ['{"python":true}', ALL_PACK_IDS],
  ])("installed language packages %j give %j", (v, ids) => expect(parseInstalled(v)).toEqual(ids));

  it.each([
    ["a/b/app.PY", ["python"], true],
    ["a/b/app.py", ["rust"], false],
    ["C:\\dir.ts\\notes", [], true],
    ["notes.txt", [], true],
    ["Makefile", [], true],
    ["x.tsx", ["typescript"], true],
    ["x.h", ["cpp"], false],
  ])("key %j with %j installed: %j", (key, ids, want) => expect(isInstalled(key, ids)).toBe(want));

  it.each([
    [
      { "vorpane-wrap": "1", "vorpane-format-on-save": "1", "vorpane-fix-on-save": "0", "vorpane-style-lint": "0" },
      [true, true, false, false],
    ],
    [
      {
        "vorpane-wrap": "true",
        "vorpane-format-on-save": "yes",
        "vorpane-fix-on-save": "no",
        "vorpane-style-lint": "",
      },
      [false, false, true, true],
    ],
  ])("switches %j", (stored, expected) => {
    const s = readSettings(mapStore(stored));
    expect([s.wrap, s.formatOnSave, s.fixOnSave, s.styleLint]).toEqual(expected);
  });

  it("an empty theme gives the default; an unknown one is kept", () => {
    expect(readSettings(mapStore({ "vorpane-theme": "" })).theme).toBe("cobalt");
    expect(readSettings(mapStore({ "vorpane-theme": "zzz" })).theme).toBe("zzz");
  });
});

describe("zoom, metrics and dock drag", () => {
  it.each([
    [1.75, 0.1, 1.8],
    [1.8, 0.1, 1.8],
    [0.7, -0.1, 0.7],
    [1.1, 0.1, 1.2],
    [0.8, -0.1, 0.7],
    [1, -0.1, 0.9],
    [1.25, 0.1, 1.4],
  ])("%j %+j gives %j", (z, d, r) => expect(zoomStep(z, d)).toBe(r));

  it.each([
    [1, 13, 21],
    [1.5, 20, 32],
    [0.7, 9, 15],
    [1.8, 23, 38],
  ])("zoom %j: font %j px, line %j px", (z, fs, lh) =>
    expect(editorMetrics(z)).toEqual({ fontSize: fs, lineHeight: lh }),
  );

  it.each([
    [220, -500, 140],
    [220, 1000, 560],
    [220, 10.6, 231],
    [300, 0, 300],
  ])("from %j by %j gives %j", (w, dx, r) => expect(dragDockWidth(w, dx)).toBe(r));
});
