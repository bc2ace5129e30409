// Per-tab undo history: text snapshots with their carets. Entries below the top of a stack are
// kept as differences against the entry above them; edits within 400 ms form one step.

import { commonPrefixLength, commonSuffixLength } from "./text";

export interface Snapshot {
  text: string;
  caret: number;
}

export interface FullEntry {
  kind: "full";
  text: string;
  caret: number;
}

export interface DiffEntry {
  kind: "diff";
  start: number;
  baseEnd: number;
  mid: string;
  caret: number;
}

export type Entry = FullEntry | DiffEntry;

export interface TabHistory {
  undo: Entry[];
  redo: Entry[];
  lastTime: number;
}

export const COALESCE_MS = 400;
export const UNDO_LIMIT = 300;

/**
 * Where a text may differ from another it was edited from: outside base[lo, hi) the two agree (the
 * other's part there ends as far from its end as hi from the base's). Empty when lo > hi.
 */
export interface Changed {
  lo: number;
  hi: number;
}

/**
 * The entry that rebuilds `text` from `base` (the text of the entry above it). With `changed`, the
 * texts are not compared: a long text is then not read whole.
 */
export function diffAgainst(base: string, text: string, caret: number, changed?: Changed | null): DiffEntry {
  if (changed && changed.lo <= changed.hi) {
    const tail = base.length - changed.hi;
    return {
      kind: "diff",
      start: changed.lo,
      baseEnd: changed.hi,
      mid: text.slice(changed.lo, text.length - tail),
      caret,
    };
  }
  const p = commonPrefixLength(base, text);
  const q = commonSuffixLength(base, text, p);
  return { kind: "diff", start: p, baseEnd: base.length - q, mid: text.slice(p, text.length - q), caret };
}

/** The range where a text may differ from the one on top of the stack, after a change of it from..oldEnd → from..newEnd. */
export function widenChanged(r: Changed | null, c: { from: number; oldEnd: number; newEnd: number }): Changed {
  if (!r || r.lo > r.hi) return { lo: c.from, hi: c.newEnd };
  const hi = r.hi <= c.from ? r.hi : r.hi >= c.oldEnd ? r.hi + c.newEnd - c.oldEnd : c.newEnd;
  return { lo: Math.min(r.lo, c.from), hi: Math.max(hi, c.newEnd) };
}

export function expandEntry(entry: Entry, above: string): FullEntry {
  if (entry.kind === "full") return entry;
  return {
    kind: "full",
    text: above.slice(0, entry.start) + entry.mid + above.slice(entry.baseEnd),
    caret: entry.caret,
  };
}

function topMustBeFull(stack: Entry[]): FullEntry | undefined {
  const top = stack[stack.length - 1];
  if (top === undefined) return undefined;
  if (top.kind !== "full") throw new Error("history invariant: top must be full");
  return top;
}

export function pushEntry(stack: Entry[], snap: Snapshot, changed?: Changed | null): void {
  const top = stack[stack.length - 1];
  if (top !== undefined && top.kind === "full") {
    stack[stack.length - 1] = diffAgainst(snap.text, top.text, top.caret, changed);
  }
  stack.push({ kind: "full", text: snap.text, caret: snap.caret });
}

export function popEntry(stack: Entry[]): Snapshot | undefined {
  const top = topMustBeFull(stack);
  if (top === undefined) return undefined;
  stack.pop();
  if (stack.length > 0) stack[stack.length - 1] = expandEntry(stack[stack.length - 1], top.text);
  return { text: top.text, caret: top.caret };
}

export class UndoHistory {
  readonly map = new Map<number, TabHistory>();

  constructor(private readonly now: () => number = () => Date.now()) {}

  private tab(id: number): TabHistory {
    let h = this.map.get(id);
    if (!h) {
      h = { undo: [], redo: [], lastTime: 0 };
      this.map.set(id, h);
    }
    return h;
  }

  /**
   * Store the state before a change. `changed`, when known, holds every difference between the
   * snapshot's text and the text on top of the undo stack (see Changed). Answers whether the top
   * now holds the snapshot's text.
   */
  record(id: number, snap: Snapshot, force = false, changed?: Changed | null): boolean {
    const h = this.tab(id);
    const now = this.now();
    let onTop = false;
    if (force || now - h.lastTime > COALESCE_MS) {
      const top = h.undo[h.undo.length - 1];
      const same =
        top !== undefined &&
        top.kind === "full" &&
        top.text.length === snap.text.length &&
        ((changed && changed.lo > changed.hi) || top.text === snap.text);
      if (!same) {
        pushEntry(h.undo, snap, changed);
        if (h.undo.length > UNDO_LIMIT) h.undo.shift();
      }
      onTop = true;
    }
    h.redo = [];
    h.lastTime = force ? 0 : now;
    return onTop;
  }

  undo(id: number, current: Snapshot): Snapshot | undefined {
    const h = this.tab(id);
    const r = popEntry(h.undo);
    if (r === undefined) return undefined;
    pushEntry(h.redo, current);
    h.lastTime = 0;
    return r;
  }

  redo(id: number, current: Snapshot): Snapshot | undefined {
    const h = this.tab(id);
    const r = popEntry(h.redo);
    if (r === undefined) return undefined;
    pushEntry(h.undo, current);
    h.lastTime = 0;
    return r;
  }

  drop(id: number): void {
    this.map.delete(id);
  }
}
