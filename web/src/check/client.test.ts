// The checker client's queue, against a stand-in for the worker: one request at a time, waiting
// checks of one document replaced by newer ones, fixes never dropped, a failed worker reported.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CheckReply, CheckRequest } from "./client";

class FakeWorker {
  static last: FakeWorker;
  posted: CheckRequest[] = [];
  onmessage: ((e: { data: CheckReply }) => void) | null = null;
  onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
  constructor() {
    FakeWorker.last = this;
  }
  postMessage(m: CheckRequest) {
    this.posted.push(m);
  }
  terminate() {}
  reply(result: unknown) {
    const m = this.posted[this.posted.length - 1];
    this.onmessage?.({ data: { id: m.id, result: result as CheckReply["result"] } });
  }
}

const settled = async (p: Promise<unknown>) =>
  p.then(
    (v) => ({ ok: v }),
    (e: Error) => ({ err: e.message }),
  );

describe("checker client", () => {
  beforeEach(() => {
    vi.resetModules();
    vi.stubGlobal("Worker", FakeWorker);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("sends one request at a time and checks only the newest waiting text of a document", async () => {
    const client = await import("./client");
    const a = settled(client.tsDiagnostics("typescript", "a", 1));
    const b = settled(client.tsDiagnostics("typescript", "ab", 1));
    const other = settled(client.tsDiagnostics("typescript", "x", 2));
    const fix = settled(client.tsFix("typescript", "f"));
    const c = settled(client.tsDiagnostics("typescript", "abc", 1));
    const w = FakeWorker.last;
    expect(w.posted.map((m) => m.text)).toEqual(["a"]);
    expect(await b).toEqual({ err: client.SUPERSEDED });
    w.reply(["A"]);
    expect(await a).toEqual({ ok: ["A"] });
    for (const r of ["X", "F", "C"]) {
      await Promise.resolve();
      w.reply([r]);
    }
    expect(w.posted.map((m) => [m.op, m.text])).toEqual([
      ["diagnostics", "a"],
      ["diagnostics", "x"],
      ["fix", "f"],
      ["diagnostics", "abc"],
    ]);
    expect([await other, await fix, await c]).toEqual([{ ok: ["X"] }, { ok: ["F"] }, { ok: ["C"] }]);
  });

  it("rejects every request once the worker fails, and later ones at once", async () => {
    const client = await import("./client");
    const a = settled(client.tsDiagnostics("typescript", "a", 1));
    const b = settled(client.tsFix("javascript", "b"));
    FakeWorker.last.onerror?.({ message: "boom", preventDefault() {} });
    expect(await a).toEqual({ err: "the checker stopped: boom" });
    expect(await b).toEqual({ err: "the checker stopped: boom" });
    expect(await settled(client.tsDiagnostics("typescript", "c", 1))).toEqual({ err: "the checker stopped: boom" });
  });
});
