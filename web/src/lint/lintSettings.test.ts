import { describe, expect, it } from "vitest";
import { clampLineLength, formFromValue, toggleGroup, valueFromForm } from "./lintSettings";

describe("the form from a stored value", () => {
  it.each([null, 3, [], "x", {}])("%j gives the empty settings", (v) => {
    expect(formFromValue(v)).toEqual({
      uncheckedGroups: [],
      ignoredRules: "",
      longLines: false,
      lineLength: "88",
      styleOff: [],
    });
  });

  it("splits group codes from other codes and keeps the line length", () => {
    const form = formFromValue({
      lineLength: 120,
      disabled: ["W", "E711", "E1", 7, "SC2086"],
      styleOffLangs: ["Go", null],
    });
    expect(form).toEqual({
      uncheckedGroups: ["W", "E1"],
      ignoredRules: "E711, SC2086",
      longLines: true,
      lineLength: "120",
      styleOff: ["Go"],
    });
  });
});

describe("the saved value", () => {
  it.each([
    ["30", 40],
    ["612", 500],
    ["88.6", 89],
    ["", 88],
    ["abc", 88],
  ])("line length %j sends %j", (typed, sent) => {
    expect(clampLineLength(typed)).toBe(sent);
  });

  it("lists unticked groups in the order they were unticked, those of the stored value first, then the typed codes", () => {
    let form = formFromValue({ disabled: ["E3"] });
    form = toggleGroup(form, "W", false);
    form = toggleGroup(form, "E1", false);
    form = toggleGroup(form, "W", true);
    form = toggleGroup(form, "E2", false);
    form = { ...form, ignoredRules: "E711, ,SC2086 " };
    expect(valueFromForm(form)).toEqual({
      lineLength: null,
      disabled: ["E3", "E1", "E2", "E711", "SC2086"],
      styleOffLangs: [],
    });
  });

  it("writes the keys in order and the unticked languages in table order", () => {
    const v = valueFromForm({
      uncheckedGroups: [],
      ignoredRules: "",
      longLines: true,
      lineLength: "100",
      styleOff: ["Markdown", "CSS"],
    });
    expect(JSON.stringify(v)).toBe('{"lineLength":100,"disabled":[],"styleOffLangs":["CSS","Markdown"]}');
  });
});
