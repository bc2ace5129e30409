import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppController } from "../app/controller";
import { commitText, undo, viewRequests } from "../store/editor-seam";
import { bubbleSuppressed } from "../window/state";
import * as find from "./find";

function make(text: string) {
  const app = new AppController({ storage: null, isDesktop: () => false, askDiscard: async () => false });
  commitText(app, text, true);
  return app;
}

const view = (app: AppController) => ({
  count: find.currentMatches(app).matches.length,
  active: app.state.find.active,
  error: find.currentMatches(app).error,
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("find state", () => {
  it("a closed bar has no matches; the query and options survive closing", () => {
    const app = make("ab ab ab");
    find.setQuery(app, "ab");
    expect(view(app).count).toBe(0);
    find.openFind(app, false);
    expect(view(app)).toEqual({ count: 3, active: 0, error: null });
    find.findNext(app);
    find.findNext(app);
    expect(view(app).active).toBe(2);
    find.findNext(app);
    expect(view(app).active).toBe(0);
    find.findPrev(app);
    expect(view(app).active).toBe(2);
    find.closeFind(app);
    expect(view(app)).toEqual({ count: 0, active: 0, error: null });
    find.openFind(app, false);
    expect(app.state.find.query).toBe("ab");
    expect(view(app)).toEqual({ count: 3, active: 0, error: null });
  });

  it("the active index is clamped when the count changes, and is 0 after none", () => {
    const app = make("x x x x");
    find.openFind(app, false);
    find.setQuery(app, "x");
    find.findPrev(app);
    expect(view(app).active).toBe(3);
    commitText(app, "x x", false);
    expect(view(app)).toMatchObject({ count: 2, active: 1 });
    find.setQuery(app, "xz");
    expect(view(app)).toMatchObject({ count: 0, active: 0 });
    find.setQuery(app, "x");
    expect(view(app)).toMatchObject({ count: 2, active: 0 });
    find.findNext(app);
    commitText(app, "x y", false);
    expect(view(app)).toMatchObject({ count: 1, active: 0 });
  });

  it("switching tabs finds in the active tab's text", () => {
    const app = make("one two one");
    find.openFind(app, false);
    find.setQuery(app, "one");
    expect(view(app).count).toBe(2);
    app.newFile();
    expect(view(app).count).toBe(0);
    app.switchTab(0);
    expect(view(app).count).toBe(2);
  });

  it("opening with replace shows the row; opening without never hides it", () => {
    const app = make("");
    find.openFind(app, false);
    expect(app.state.find).toMatchObject({ open: true, replaceShown: false });
    find.openFind(app, true);
    expect(app.state.find.replaceShown).toBe(true);
    find.openFind(app, false);
    expect(app.state.find.replaceShown).toBe(true);
    find.toggleReplaceRow(app);
    expect(app.state.find.replaceShown).toBe(false);
  });

  it("the bar suppresses the selection bubble", () => {
    const app = make("");
    expect(bubbleSuppressed(app.state)).toBe(false);
    find.openFind(app, false);
    expect(bubbleSuppressed(app.state)).toBe(true);
  });
});

describe("replacing", () => {
  it("replace one keeps the index, which then names the next match", () => {
    const app = make("a1 a2 a3");
    find.openFind(app, true);
    find.setQuery(app, "a");
    find.setReplacement(app, "$&");
    find.findNext(app);
    find.replaceOne(app);
    expect(app.activeTab().text).toBe("a1 $&2 a3");
    expect(view(app)).toMatchObject({ count: 2, active: 1 });
    find.replaceOne(app);
    expect(app.activeTab().text).toBe("a1 $&2 $&3");
    expect(view(app)).toMatchObject({ count: 1, active: 0 });
  });

  it("a replacement that still matches leaves the index on the replaced text", () => {
    const app = make("ab ab");
    find.openFind(app, true);
    find.setQuery(app, "ab");
    find.setReplacement(app, "abab");
    find.replaceOne(app);
    expect(app.activeTab().text).toBe("abab ab");
    expect(view(app)).toMatchObject({ count: 3, active: 0 });
  });

  it("replace all: one undo step, a toast with the count; nothing at 0 or with an error", () => {
    const app = make("cat cat dog");
    find.openFind(app, true);
    find.setQuery(app, "cat");
    find.setReplacement(app, "cow");
    find.replaceAll(app);
    expect(app.activeTab().text).toBe("cow cow dog");
    expect(app.state.toast).toBe("Replaced 2 occurrences");
    undo(app);
    expect(app.activeTab().text).toBe("cat cat dog");
    vi.advanceTimersByTime(2000);
    find.setOptions(app, { regex: true, caseSensitive: false, wholeWord: false });
    find.setQuery(app, "(");
    expect(view(app).error).toBe("invalid regex");
    find.replaceAll(app);
    find.replaceOne(app);
    find.setQuery(app, "zebra");
    find.replaceAll(app);
    expect(app.activeTab().text).toBe("cat cat dog");
    expect(app.state.toast).toBe(null);
  });
});

describe("go to line and reveal requests", () => {
  it("jumpToLine sends a new reveal request each time, even for the same line", () => {
    const app = make("a\nb\nc");
    const n0 = viewRequests(app).get().reveal.n;
    find.jumpToLine(app, 2);
    find.jumpToLine(app, 2);
    expect(viewRequests(app).get().reveal).toEqual({ line: 2, n: n0 + 2 });
  });

  it("the box opens and closes", () => {
    const app = make("");
    find.openGoto(app);
    expect(app.state.gotoOpen).toBe(true);
    find.closeGoto(app);
    expect(app.state.gotoOpen).toBe(false);
  });
});
