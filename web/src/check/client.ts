// The page's side of the TypeScript checker: requests go to the checker worker (its own thread,
// started on first use) and come back in order as promises.
import type { Diagnostic, FixLintsResult } from "../lib/types";
import type { TsLanguageId } from "./language";

export type CheckRequest = { id: number; op: "diagnostics" | "fix"; language: TsLanguageId; text: string };
export type CheckReply = { id: number; result?: Diagnostic[] | FixLintsResult; error?: string };

interface Pending {
  resolve: (v: unknown) => void;
  reject: (e: Error) => void;
}

let worker: Worker | null = null;
let failed: string | null = null;
let nextId = 1;
const pending = new Map<number, Pending>();

function failAll(reason: string): void {
  failed = reason;
  worker = null;
  for (const p of pending.values()) p.reject(new Error(reason));
  pending.clear();
}

function start(): Worker | null {
  if (worker || failed !== null) return worker;
  try {
    worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "ts-checker" });
  } catch (e) {
    failAll(`the checker could not start: ${e instanceof Error ? e.message : String(e)}`);
    return null;
  }
  worker.onmessage = (e: MessageEvent<CheckReply>) => {
    const p = pending.get(e.data.id);
    if (!p) return;
    pending.delete(e.data.id);
    if (e.data.error !== undefined) p.reject(new Error(e.data.error));
    else p.resolve(e.data.result);
  };
  worker.onerror = (e) => {
    e.preventDefault();
    failAll(`the checker stopped: ${e.message || "script error"}`);
  };
  return worker;
}

function request<T>(op: CheckRequest["op"], language: TsLanguageId, text: string): Promise<T> {
  const w = start();
  if (!w) return Promise.reject(new Error(failed ?? "the checker is not available"));
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    w.postMessage({ id, op, language, text } satisfies CheckRequest);
  });
}

/** The service's findings for the text as the editor's diagnostics. */
export function tsDiagnostics(language: TsLanguageId, text: string): Promise<Diagnostic[]> {
  return request<Diagnostic[]>("diagnostics", language, text);
}

/** The text without its unused imports, or the first syntax error's line. */
export function tsFix(language: TsLanguageId, text: string): Promise<FixLintsResult> {
  return request<FixLintsResult>("fix", language, text);
}

/**
 * Starts the checker and has it read the library files now, on its own thread: the first check
 * otherwise waits seconds for them.
 */
export function warmUpChecker(): void {
  tsDiagnostics("typescript", "").catch(() => {});
}
