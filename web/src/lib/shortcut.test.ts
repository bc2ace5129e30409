import { describe, expect, it } from "vitest";
import { shortcutLabel } from "./shortcut";

describe("shortcutLabel", () => {
  it.each([
    ["⌘N", "Ctrl+N"],
    ["⇧⌘S", "Ctrl+Shift+S"],
    ["⌥⌘F", "Ctrl+Alt+F"],
    ["⇧⌥F", "Alt+Shift+F"],
    ["⌃G", "Ctrl+G"],
    ["⌥Z", "Alt+Z"],
    ["⌘+", "Ctrl++"],
    ["⌘\u2212", "Ctrl+\u2212"],
    ["⌘K", "Ctrl+K"],
    ["", ""],
  ])("%s reads %s", (glyphs, label) => {
    expect(shortcutLabel(glyphs)).toBe(label);
  });
});
