import { describe, expect, it } from "vitest";
import { paletteScore, rankByTitle } from "./score";

describe("paletteScore", () => {
  it.each([
    ["", "Format Document", 0],
    ["fmt", "Format Document", 3],
    ["FMT", "format document", 3],
    ["format", "Format Document", 0],
    ["fd", "Format Document", 6],
    ["doc", "Format Document", 7],
    ["save", "Save As…", 0],
    ["sa", "Save As…", 0],
    ["zz", "Zoom In", Infinity],
    ["tmf", "Format Document", Infinity],
    ["→", "Convert JSON → YAML", 13],
    ["a a", "Save As…", 3],
  ])("%j against %j scores %d", (q, title, score) => {
    expect(paletteScore(q, title)).toBe(score);
  });
});

describe("rankByTitle", () => {
  const items = ["Find", "Format Document", "Fix Lint Issues", "Format on Save: On", "Zoom In"].map((title) => ({
    title,
  }));
  it.each([
    ["", ["Find", "Format Document", "Fix Lint Issues", "Format on Save: On", "Zoom In"]],
    // Lower scores first; equal scores keep table order.
    ["fmt", ["Format Document", "Format on Save: On"]],
    ["fi", ["Find", "Fix Lint Issues"]],
    ["f", ["Find", "Format Document", "Fix Lint Issues", "Format on Save: On"]],
    ["in", ["Find", "Fix Lint Issues", "Zoom In"]],
    ["qq", []],
  ])("%j ranks %j", (q, titles) => {
    expect(rankByTitle(q, items).map((i) => i.title)).toEqual(titles);
  });
});
