// The shell's front-end interface: presence check, invoke and channels. The window and
// web-view parts live in window.ts and webview.ts and are loaded on first use.
import type { ChannelRef, VorpaneShell } from "./types";

export type * from "./types";

/** The injected shell object, or null in a plain browser. */
export function shell(): VorpaneShell | null {
  if (typeof window === "undefined") return null;
  return window.__VORPANE__ ?? null;
}

/** True when the page runs inside the desktop shell. Evaluated afresh at each call. */
export function isDesktop(): boolean {
  return shell() !== null;
}

function requireShell(): VorpaneShell {
  const s = shell();
  if (!s) throw new Error("the desktop shell is not present");
  return s;
}

/** Calls a back-end command; rejects with the command's error string. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  let s: VorpaneShell;
  try {
    s = requireShell();
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
  return s.invoke(cmd, args) as Promise<T>;
}

/**
 * A channel for events a command streams back. Pass it in an invoke argument object; it
 * travels as {"__channel__": id}. Call close() once no more events are wanted.
 */
export class Channel<T> {
  readonly id: number;
  onmessage: (event: T) => void;
  #closed = false;

  constructor(onmessage: (event: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = requireShell().channels.register((event) => {
      if (!this.#closed) this.onmessage(event as T);
    });
  }

  close(): void {
    if (this.#closed) return;
    this.#closed = true;
    shell()?.channels.unregister(this.id);
  }

  toJSON(): ChannelRef {
    return { __channel__: this.id };
  }
}
