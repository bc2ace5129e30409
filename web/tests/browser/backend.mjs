// The real back end for browser tests: build/bin/vorpane-ipc spoken to line by line.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import path from "node:path";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const ipcProgram = process.env.VORPANE_IPC || path.join(repo, "build/bin/vorpane-ipc");

export function backendAvailable() {
  return existsSync(ipcProgram);
}

export class Backend {
  #proc;
  #next = 0;
  #pending = new Map();
  /** Called with (channel, event) for every channel event. */
  onEvent = () => {};

  constructor() {
    this.#proc = spawn(ipcProgram, [], { stdio: ["pipe", "pipe", "inherit"] });
    const lines = createInterface({ input: this.#proc.stdout });
    lines.on("line", (line) => {
      const msg = JSON.parse(line);
      if (Object.prototype.hasOwnProperty.call(msg, "channel")) {
        this.onEvent(msg.channel, msg.event);
        return;
      }
      const p = this.#pending.get(msg.id);
      if (!p) return;
      this.#pending.delete(msg.id);
      if (Object.prototype.hasOwnProperty.call(msg, "err")) p.reject(msg.err);
      else p.resolve(msg.ok);
    });
    this.#proc.on("exit", () => {
      for (const p of this.#pending.values()) p.reject("vorpane-ipc ended");
      this.#pending.clear();
    });
  }

  call(cmd, args) {
    const id = ++this.#next;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      this.#proc.stdin.write(JSON.stringify({ id, cmd, args }) + "\n");
    });
  }

  close() {
    this.#proc.stdin.end();
    const proc = this.#proc;
    return new Promise((resolve) => {
      if (proc.exitCode !== null) return resolve();
      const t = setTimeout(() => proc.kill(), 5000);
      proc.on("exit", () => {
        clearTimeout(t);
        resolve();
      });
    });
  }
}
