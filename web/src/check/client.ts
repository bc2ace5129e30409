// The page's side of the TypeScript checker: requests go to the checker worker (its own thread,
// started on first use) one at a time and come back in order as promises. A check that is still
// waiting its turn is dropped when a newer check of the same document comes: while the user
// types faster than the checker answers, it checks only the latest text.
import type { Diagnostic, FixLintsResult } from "../lib/types";
import type { TsLanguageId } from "./language";

export type CheckRequest = { id: number; op: "diagnostics" | "fix"; language: TsLanguageId; text: string };
export type CheckReply = { id: number; result?: Diagnostic[] | FixLintsResult; error?: string };

interface Queued {
  request: CheckRequest;
  /** Checks of one document share a key; fixes have none and are never dropped. */
  key: string | null;
  resolve: (v: unknown) => void;
  reject: (e: Error) => void;
}

export const SUPERSEDED = "a newer check of the document replaced this one";

let worker: Worker | null = null;
let failed: string | null = null;
let nextId = 1;
let inFlight: Queued | null = null;
const queue: Queued[] = [];

function failAll(reason: string): void {
  failed = reason;
  worker?.terminate();
  worker = null;
  for (const q of [...(inFlight ? [inFlight] : []), ...queue.splice(0)]) q.reject(new Error(reason));
  inFlight = null;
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
    const done = inFlight;
    if (!done || done.request.id !== e.data.id) return;
    inFlight = null;
    if (e.data.error !== undefined) done.reject(new Error(e.data.error));
    else done.resolve(e.data.result);
    sendNext();
  };
  worker.onerror = (e) => {
    e.preventDefault();
    failAll(`the checker stopped: ${e.message || "script error"}`);
  };
  return worker;
}

function sendNext(): void {
  if (inFlight || !worker) return;
  const next = queue.shift();
  if (!next) return;
  inFlight = next;
  worker.postMessage(next.request);
}

function request<T>(op: CheckRequest["op"], language: TsLanguageId, text: string, key: string | null): Promise<T> {
  if (!start()) return Promise.reject(new Error(failed ?? "the checker is not available"));
  return new Promise<T>((resolve, reject) => {
    if (key !== null) {
      const i = queue.findIndex((q) => q.key === key);
      if (i !== -1) queue.splice(i, 1)[0].reject(new Error(SUPERSEDED));
    }
    queue.push({
      request: { id: nextId++, op, language, text },
      key,
      resolve: resolve as (v: unknown) => void,
      reject,
    });
    sendNext();
  });
}

/**
 * The service's findings for the text as the editor's diagnostics. `document` names the
 * document the text belongs to: a waiting check of the same document is dropped (rejected).
 */
export function tsDiagnostics(
  language: TsLanguageId,
  text: string,
  document: string | number = "",
): Promise<Diagnostic[]> {
  return request<Diagnostic[]>("diagnostics", language, text, `d:${document}`);
}

/** The text without its unused imports, or the first syntax error's line. */
export function tsFix(language: TsLanguageId, text: string): Promise<FixLintsResult> {
  return request<FixLintsResult>("fix", language, text, null);
}
