// The checker's own thread: one language service for the page, answering requests in order.
import ts from "typescript";
import libs from "virtual:ts-libs";
import { createTsChecker } from "./checker";
import type { CheckReply, CheckRequest } from "./client";

const checker = createTsChecker(ts, libs);

self.onmessage = (e: MessageEvent<CheckRequest>) => {
  const { id, op, language, text } = e.data;
  let reply: CheckReply;
  try {
    reply = { id, result: op === "fix" ? checker.fix(language, text) : checker.diagnostics(language, text) };
  } catch (err) {
    reply = { id, error: err instanceof Error ? err.message : String(err) };
  }
  self.postMessage(reply);
};
