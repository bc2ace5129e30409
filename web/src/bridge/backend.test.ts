import { beforeEach, describe, expect, it, vi } from "vitest";
import type { BackendDiagnostic } from "../lib/types";
import { charColumn } from "../lib/units";

// The findings commands with the text named instead of sent (and sent after all when the back end
// no longer holds it).

// Each call to the shell, and how the fake back end answers it: findings for the texts it
// holds, a rejection for a named text it no longer holds.
const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let held = new Set<number>();
const found: BackendDiagnostic[] = [
  { line: 1, start_col: charColumn(2), end_col: charColumn(3), severity: "warning", message: "m" },
];

vi.mock("../shell", () => ({
  isDesktop: () => true,
  invoke: (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    if (typeof args.generation === "number" && !held.has(args.generation)) {
      return Promise.reject(`no analysed text of generation ${args.generation} for tab ${args.id}`);
    }
    return Promise.resolve(found);
  },
  dialog: {},
  Channel: class {},
}));

const { extDiagnostics, styleDiags } = await import("./backend");

beforeEach(() => {
  calls.length = 0;
  held = new Set();
});

const TEXT = "a\nbcd";

describe.each([
  ["ext_diagnostics", extDiagnostics],
  ["style_diags", styleDiags],
] as const)("%s", (cmd, ask) => {
  it.each([
    { name: "without a name: the text", analysed: undefined, hold: [], sent: [{ path: "/w/a.json", text: TEXT }] },
    {
      name: "a held text: its name only",
      analysed: { id: 4, generation: 9 },
      hold: [9],
      sent: [{ path: "/w/a.json", id: 4, generation: 9 }],
    },
    {
      name: "a text no longer held: its name, then the text",
      analysed: { id: 4, generation: 9 },
      hold: [10],
      sent: [
        { path: "/w/a.json", id: 4, generation: 9 },
        { path: "/w/a.json", text: TEXT },
      ],
    },
  ])("$name", async ({ analysed, hold, sent }) => {
    held = new Set(hold);
    const marks = await ask("/w/a.json", TEXT, analysed);
    expect(calls).toEqual(sent.map((args) => ({ cmd, args })));
    expect(marks).toEqual(found);
  });
});
