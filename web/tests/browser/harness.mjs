// Test registration and the per-test fake shell controller for the browser tests.
import { Backend } from "./backend.mjs";

export const registry = [];

/**
 * Registers a browser test. options:
 *   shell: "fake" | "real" | undefined  (undefined: a plain browser, preview mode)
 *   clock: true to install Playwright's clock before the page loads
 *   storage: {key: value} put into local storage before the page loads
 *   goto: false to leave navigation to the test
 *   setup: (shell) => void, scripts the fake shell before the page loads
 */
export function test(name, fn, options = {}) {
  registry.push({ name, fn, options });
}

/** test.each for a table of cases: the name may use {field} placeholders. */
/** options may be a function of the row. */
test.each = (rows) => (name, fn, options) => {
  for (const row of rows) {
    const label = name.replace(/\{(\w+)\}/g, (_, k) => JSON.stringify(row[k]));
    test(label, (ctx) => fn(ctx, row), typeof options === "function" ? options(row) : options);
  }
};

class Deferred {
  constructor() {
    this.promise = new Promise((resolve, reject) => {
      this.resolve = resolve;
      this.reject = reject;
    });
  }
}

/**
 * The test process's side of the fake shell: records every invoke and dialog, answers from
 * the test's script, holds answers back on request, and drives events in the page.
 */
export class ShellController {
  /** Every invoke in order: {cmd, args}. */
  calls = [];
  /** Every dialog in order: {kind, options}. */
  dialogs = [];
  /** The system keyring: origin → secret. */
  secrets = new Map();
  /** Every keyring call in order: "get O", "set O", "delete O" (never the secret). */
  secretCalls = [];
  /** A reason to reject every keyring call with (no Secret Service), or null. */
  secretsDown = null;
  #secretHold = null;
  #answers = new Map();
  #dialogAnswers = [];
  #held = new Set();
  #heldCalls = [];
  #waiters = [];
  backend = null;

  constructor(page) {
    this.page = page;
  }

  async attach(mode) {
    if (mode === "real") {
      this.backend = new Backend();
      this.backend.onEvent = (channel, event) => {
        this.page.evaluate(([k, e]) => window.__fake.emit(k, e), [channel, event]).catch(() => {});
      };
    }
    await this.page.exposeFunction("__vorInvoke", (cmd, args) => this.#invoke(cmd, args));
    await this.page.exposeFunction("__vorDialog", (kind, options) => this.#dialog(kind, options));
    await this.page.exposeFunction("__vorSecret", (op, origin, secret) => this.#secret(op, origin, secret));
    await this.page.addInitScript({ path: new URL("./fake-shell.js", import.meta.url).pathname });
  }

  async close() {
    for (const h of this.#heldCalls) h.deferred.resolve({ err: "test ended" });
    if (this.backend) await this.backend.close();
  }

  /** Scripts the answer of a command: a value, or a function (args, call) => value; a thrown
   *  string or a value of reject(...) rejects the call with that string. */
  answer(cmd, valueOrFn) {
    this.#answers.set(cmd, valueOrFn);
    return this;
  }

  /** Holds back the answers of a command until release() is called for each call. */
  hold(cmd) {
    this.#held.add(cmd);
    return this;
  }

  /** Held calls of a command, in arrival order: {cmd, args, release(value?), fail(error)}. */
  heldCalls(cmd) {
    return this.#heldCalls.filter((h) => h.cmd === cmd);
  }

  /** Answers for the next dialogs, in order: a value or a function (kind, options) => value. */
  dialogAnswer(...values) {
    this.#dialogAnswers.push(...values);
    return this;
  }

  /** Holds keyring calls until the returned function is called (as an unlock prompt would). */
  holdSecrets() {
    const d = new Deferred();
    this.#secretHold = d.promise;
    return () => {
      this.#secretHold = null;
      d.resolve();
    };
  }

  async #secret(op, origin, secret) {
    this.secretCalls.push(`${op} ${origin}`);
    this.#notify();
    if (this.#secretHold) await this.#secretHold;
    if (this.secretsDown !== null) return { err: this.secretsDown };
    if (op === "get") return { ok: this.secrets.has(origin) ? this.secrets.get(origin) : null };
    if (op === "set") this.secrets.set(origin, secret);
    else this.secrets.delete(origin);
    return { ok: null };
  }

  callsOf(cmd) {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  /** Waits until `count` calls of cmd have arrived (or rejects after timeoutMs). */
  waitForCalls(cmd, count = 1, timeoutMs = 5000) {
    const ready = () => this.callsOf(cmd).length >= count;
    if (ready()) return Promise.resolve(this.callsOf(cmd));
    const d = new Deferred();
    const timer = setTimeout(
      () => d.reject(new Error(`timed out waiting for ${count} ${cmd} call(s); got ${this.callsOf(cmd).length}`)),
      timeoutMs,
    );
    this.#waiters.push({ ready, resolve: () => (clearTimeout(timer), d.resolve(this.callsOf(cmd))) });
    return d.promise;
  }

  emit(channel, event) {
    return this.page.evaluate(([k, e]) => window.__fake.emit(k, e), [channel, event]);
  }

  /** A close request of the window; answers whether it closed without being prevented. */
  requestClose() {
    return this.page.evaluate(() => window.__fake.requestClose());
  }

  destroyedCount() {
    return this.page.evaluate(() => window.__fake.destroyed);
  }

  drop(target, paths) {
    return this.page.evaluate(([t, p]) => window.__fake.drop(t, p), [target, paths]);
  }

  listenerCounts() {
    return this.page.evaluate(() => window.__fake.listenerCounts());
  }

  #notify() {
    this.#waiters = this.#waiters.filter((w) => (w.ready() ? (w.resolve(), false) : true));
  }

  async #compute(cmd, args, call) {
    if (this.#answers.has(cmd)) {
      const a = this.#answers.get(cmd);
      try {
        const v = typeof a === "function" ? await a(args, call) : a;
        return v instanceof Rejection ? { err: v.error } : { ok: v === undefined ? null : v };
      } catch (e) {
        return { err: typeof e === "string" ? e : String(e?.message ?? e) };
      }
    }
    if (this.backend) {
      try {
        return { ok: await this.backend.call(cmd, args) };
      } catch (e) {
        return { err: String(e) };
      }
    }
    return { err: `no answer scripted for ${cmd}` };
  }

  async #invoke(cmd, args) {
    const call = { cmd, args };
    this.calls.push(call);
    this.#notify();
    if (this.#held.has(cmd)) {
      const deferred = new Deferred();
      this.#heldCalls.push({
        cmd,
        args,
        deferred,
        release: async (value) => {
          deferred.resolve(value === undefined ? await this.#compute(cmd, args, call) : { ok: value });
        },
        fail: (error) => deferred.resolve({ err: error }),
      });
      return deferred.promise;
    }
    return this.#compute(cmd, args, call);
  }

  async #dialog(kind, options) {
    this.dialogs.push({ kind, options });
    if (!this.#dialogAnswers.length) return { err: `no answer scripted for the ${kind} dialog` };
    const a = this.#dialogAnswers.shift();
    try {
      const v = typeof a === "function" ? await a(kind, options) : a;
      return v instanceof Rejection ? { err: v.error } : { ok: v === undefined ? null : v };
    } catch (e) {
      return { err: String(e?.message ?? e) };
    }
  }
}

export class Rejection {
  constructor(error) {
    this.error = error;
  }
}
/** An answer that rejects the call with the given error string. */
export const reject = (error) => new Rejection(error);

/** Assertion helpers: plain, with readable messages. */
export function assertEqual(actual, expected, what = "value") {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

export function assert(cond, message) {
  if (!cond) throw new Error(message);
}

/**
 * Resolves once the page has run what was sent to it before (answers of the fake shell included)
 * with the work they queued, and the test process has heard what the page sent meanwhile (calls of
 * the fake shell): the wait before checking that something did not happen. Works with the fake
 * clock installed (a message, not a timer, makes the page's turn).
 */
export async function settled(page) {
  const turn = () => new Promise((r) => setImmediate(r));
  await turn();
  await page.evaluate(
    () =>
      new Promise((r) => {
        const c = new MessageChannel();
        c.port1.onmessage = () => r();
        c.port2.postMessage(0);
      }),
  );
  await turn();
}

/**
 * Polls fn until it returns a value deep-equal to expected (or throws after timeoutMs): how a test
 * reads what an action leads to. The limit is generous, for a machine loaded by other work.
 */
export async function eventually(fn, expected, what = "value", timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    // A read that fails (what it reads is not there yet) is tried again as well.
    try {
      last = await fn();
      if (JSON.stringify(last) === JSON.stringify(expected)) return last;
    } catch (e) {
      last = `(failed: ${e?.message ?? e})`;
    }
    if (Date.now() > end) throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
