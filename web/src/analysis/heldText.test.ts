import { describe, expect, it } from "vitest";
import type { InputChange } from "../editor/textWindow";
import { HeldTexts } from "./heldText";

const KEY = "/w/a.js";

/** `text` with [from, to) replaced by `insert`, and the change as the editor tells it. */
function edit(text: string, from: number, to: number, insert: string): { after: string; told: InputChange } {
  const after = text.slice(0, from) + insert + text.slice(to);
  const told = {
    before: text,
    after,
    from,
    oldEnd: to,
    newEnd: from + insert.length,
    area: "",
    areaStart: 0,
    lines: { from: 0, oldEnd: 1, newEnd: 1 },
  };
  return { after, told };
}

/** A tab whose text "let é = 1;\n" was sent and answered as generation 7. */
function held() {
  const h = new HeldTexts();
  const text = "let é = 1;\n";
  const { sent } = h.send(1, KEY, text);
  h.answered(1, sent, 7);
  return { h, text };
}

describe("HeldTexts", () => {
  it("sends the told changes since the held text as one edit of it", () => {
    const { h, text } = held();
    const a = edit(text, 8, 9, "😀"); // "let é = 😀;\n"
    h.changed(1, text, a.after, a.told);
    const b = edit(a.after, 0, 0, "// x\n");
    h.changed(1, a.after, b.after, b.told);
    expect(h.send(1, KEY, b.after).edit).toEqual({ base: 7, from: 0, to: 9, insert: "// x\nlet é = 😀" });
  });

  it("an unchanged held text is sent as an empty edit", () => {
    const { h, text } = held();
    expect(h.send(1, KEY, text).edit).toEqual({ base: 7, from: 0, to: 0, insert: "" });
  });

  it("changes made while an analysis is on its way are an edit of the text it sent", () => {
    const h = new HeldTexts();
    const { sent } = h.send(1, KEY, "abc");
    const a = edit("abc", 3, 3, "d");
    h.changed(1, "abc", a.after, a.told);
    h.answered(1, sent, 3);
    expect(h.send(1, KEY, a.after).edit).toEqual({ base: 3, from: 3, to: 3, insert: "d" });
  });

  // Each way the chain from the held text breaks: the next analysis sends the whole text.
  it.each([
    { name: "nothing sent before", run: () => ({ h: new HeldTexts(), text: "x" }) },
    {
      name: "a change not told",
      run: () => {
        const { h, text } = held();
        h.changed(1, text, "other", null);
        return { h, text: "other" };
      },
    },
    {
      name: "a change told of other texts",
      run: () => {
        const { h, text } = held();
        const a = edit("not the tab's text", 0, 0, "y");
        h.changed(1, text, "y" + text, a.told);
        return { h, text: "y" + text };
      },
    },
    {
      name: "a text set another way",
      run: () => {
        const { h } = held();
        return { h, text: "formatted\n" };
      },
    },
    {
      name: "an answer not yet come",
      run: () => {
        const h = new HeldTexts();
        h.send(1, KEY, "abc");
        return { h, text: "abc" };
      },
    },
    {
      name: "an answer without a held text",
      run: () => {
        const h = new HeldTexts();
        h.answered(1, h.send(1, KEY, "abc").sent, null);
        return { h, text: "abc" };
      },
    },
    {
      name: "an older send's answer",
      run: () => {
        const h = new HeldTexts();
        const first = h.send(1, KEY, "abc").sent;
        h.send(1, KEY, "abc");
        h.answered(1, first, 4);
        return { h, text: "abc" };
      },
    },
    {
      name: "the tab forgotten (closed, or past the colour limit)",
      run: () => {
        const { h, text } = held();
        h.forget(1);
        return { h, text };
      },
    },
  ])("$name", ({ run }) => {
    const { h, text } = run();
    expect(h.send(1, KEY, text).edit).toBeUndefined();
  });

  it("another language, or another tab, sends the whole text", () => {
    const { h, text } = held();
    expect(h.send(2, KEY, text).edit).toBeUndefined();
    expect(h.send(1, "/w/a.ts", text).edit).toBeUndefined();
  });
});
