import { afterEach, beforeEach, expect, it } from "vitest";
import { AppController } from "../app/controller";
import type { VorpaneShell } from "../shell/types";
import { startEdit } from "./flows";
import { utf16Column } from "../lib/units";

const g = globalThis as { window?: unknown };
let calls: { cmd: string; args: Record<string, unknown> }[] = [];

beforeEach(() => {
  calls = [];
  const shell = {
    invoke: (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      return new Promise<unknown>(() => {});
    },
    channels: { register: () => 1, unregister: () => {} },
    secrets: { get: async () => null, set: async () => {}, delete: async () => {} },
  } as unknown as VorpaneShell;
  g.window = { __VORPANE__: shell };
});
afterEach(() => {
  delete g.window;
});

it("a fix request sends the tab's marks as context: diagnostics, then style marks", async () => {
  const app = new AppController({ storage: null, isDesktop: () => true, askDiscard: async () => false });
  const tab = app.activeTab();
  const mark = (line: number, message: string) => ({
    line,
    start_col: utf16Column(0),
    end_col: utf16Column(1),
    severity: "warning" as const,
    message,
  });
  app.patchTab(tab.id, { diagnostics: [mark(2, "E711 comparison to None")], styleDiags: [mark(0, "style: reformat")] });
  startEdit(app, "fix");
  await new Promise((r) => setTimeout(r, 0));
  expect(calls.map((c) => [c.cmd, c.args.kind, c.args.context])).toEqual([
    ["assist", "fix", "Line 3: E711 comparison to None\nLine 1: style: reformat"],
  ]);
});
