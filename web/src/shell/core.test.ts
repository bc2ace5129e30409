import { afterEach, describe, expect, it } from "vitest";
import { Channel, invoke, isDesktop } from "./core";
import type { VorpaneShell } from "./types";

const g = globalThis as { window?: unknown };

function fakeShell(): VorpaneShell & { handlers: Map<number, (e: unknown) => void>; calls: unknown[] } {
  const handlers = new Map<number, (e: unknown) => void>();
  const calls: unknown[] = [];
  let next = 0;
  return {
    handlers,
    calls,
    invoke: (cmd, args) => {
      calls.push([cmd, JSON.parse(JSON.stringify(args))]);
      return Promise.resolve(null);
    },
    channels: {
      register: (h) => (handlers.set(++next, h), next),
      unregister: (id) => void handlers.delete(id),
    },
    dialog: {} as VorpaneShell["dialog"],
    window: {} as VorpaneShell["window"],
    webview: {} as VorpaneShell["webview"],
    secrets: {} as VorpaneShell["secrets"],
  };
}

afterEach(() => {
  delete g.window;
});

describe("isDesktop", () => {
  it.each([
    ["no window object", undefined, false],
    ["a window without the shell", {}, false],
    ["a window with the shell", { __VORPANE__: fakeShell() }, true],
  ])("%s", (_name, win, expected) => {
    if (win !== undefined) g.window = win;
    expect(isDesktop()).toBe(expected);
  });

  it("is evaluated afresh at each call", () => {
    expect(isDesktop()).toBe(false);
    g.window = { __VORPANE__: fakeShell() };
    expect(isDesktop()).toBe(true);
  });
});

describe("invoke and channels", () => {
  it("rejects without the shell instead of throwing", async () => {
    await expect(invoke("core_info")).rejects.toMatch(/shell/);
  });

  it("sends a channel as {__channel__: id} and stops delivering after close", async () => {
    const s = fakeShell();
    g.window = { __VORPANE__: s };
    const got: unknown[] = [];
    const ch = new Channel<unknown>((e) => got.push(e));
    await invoke("assist", { id: 7, onEvent: ch });
    expect(s.calls).toEqual([["assist", { id: 7, onEvent: { __channel__: ch.id } }]]);
    s.handlers.get(ch.id)!({ type: "delta", text: "a" });
    ch.close();
    expect(s.handlers.has(ch.id)).toBe(false);
    expect(got).toEqual([{ type: "delta", text: "a" }]);
  });
});
