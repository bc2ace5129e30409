import { describe, expect, it } from "vitest";
import { keyAction, type KeyLike, type KeyOps } from "./keys";

function recorder() {
  const log: string[] = [];
  const ops = new Proxy({} as KeyOps, {
    get: (_t, name) => (...args: unknown[]) => log.push(`${String(name)}(${args.map((a) => JSON.stringify(a)).join(",")})`),
  });
  return { ops, log };
}

const press = (spec: string, key: string, code = ""): KeyLike => ({
  key,
  code,
  metaKey: spec.includes("M"),
  ctrlKey: spec.includes("C"),
  altKey: spec.includes("A"),
  shiftKey: spec.includes("S"),
});

describe("window key bindings", () => {
  it.each([
    [press("A", "Ω", "KeyZ"), "toggleWrap()"],
    [press("C", "Tab", "Tab"), "cycleTab(1)"],
    [press("CS", "Tab", "Tab"), "cycleTab(-1)"],
    [press("C", "g", "KeyG"), "openGoto()"],
    [press("CS", "G", "KeyG"), "openGoto()"],
    [press("MS", "G", "KeyG"), "findPrev()"],
    [press("M", "g", "KeyG"), "findNext()"],
    [press("AS", "Ï", "KeyF"), "doFormat()"],
    [press("M", "K", "KeyK"), "togglePalette()"],
    [press("M", "1", "Digit1"), "switchTab(0)"],
    [press("C", "9", "Digit9"), "switchTab(8)"],
    [press("M", "=", "Equal"), "zoomBy(0.1)"],
    [press("MS", "+", "Equal"), "zoomBy(0.1)"],
    [press("M", "-", "Minus"), "zoomBy(-0.1)"],
    [press("M", "0", "Digit0"), "zoomReset()"],
    [press("M", "f", "KeyF"), "openFind(false)"],
    [press("MA", "ƒ", "KeyF"), "openFind(true)"],
    [press("M", "z", "KeyZ"), "doUndo()"],
    [press("MS", "Z", "KeyZ"), "doRedo()"],
    [press("M", "y", "KeyY"), "doRedo()"],
    [press("M", "e", "KeyE"), "explain()"],
    [press("MS", "E", "KeyE"), 'startEdit("fix")'],
    [press("M", "i", "KeyI"), 'startEdit("edit")'],
    [press("M", "o", "KeyO"), "openFile()"],
    [press("MS", "O", "KeyO"), "openFolder()"],
    [press("M", "s", "KeyS"), "save()"],
    [press("MS", "S", "KeyS"), "saveAs()"],
    [press("M", "n", "KeyN"), "newFile()"],
    [press("C", "w", "KeyW"), "closeTab()"],
  ])("%j runs %s", (e, expected) => {
    const { ops, log } = recorder();
    const run = keyAction(e, ops);
    expect(run).not.toBeNull();
    run!();
    expect(log).toEqual([expected]);
  });

  it.each([
    press("", "a", "KeyA"),
    press("S", "A", "KeyA"),
    press("MS", "!", "Digit1"),
    press("MA", "1", "Digit1"),
    press("M", "Tab", "Tab"),
    press("A", "f", "KeyF"),
    press("M", "q", "KeyQ"),
    press("CS", "K", "KeyK"),
  ])("%j passes through", (e) => {
    expect(keyAction(e, recorder().ops)).toBeNull();
  });
});
