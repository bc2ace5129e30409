import { readFile } from "node:fs/promises";
import type { Stats } from "node:fs";

/** A cached file with its size and a few derived numbers. */
export interface Entry {
  path: string;
  size: number;
  tags?: readonly string[];
}

const LIMIT = 1_000;
const pattern = /^[a-z]+\.(ts|tsx)$/i;

export class Cache<T extends Entry> {
  private readonly items = new Map<string, T>();

  constructor(private limit: number = LIMIT) {}

  get(path: string): T | undefined {
    return this.items.get(path);
  }

  put(entry: T): void {
    if (this.items.size >= this.limit) {
      const first = this.items.keys().next();
      if (!first.done) this.items.delete(first.value);
    }
    this.items.set(entry.path, entry);
  }
}

export async function load(path: string, stats?: Stats): Promise<Entry> {
  const text = await readFile(path, "utf8");
  const size = stats?.size ?? text.length;
  // Tags come from the first line: `// tags: a, b`
  const tags = text.split("\n")[0].match(/tags: (.*)/)?.[1].split(",") ?? [];
  return { path, size, tags: tags.map((t) => t.trim()) };
}

export function total(entries: Entry[]): number {
  let sum = 0;
  for (const e of entries) {
    sum += e.size > LIMIT ? LIMIT : e.size;
  }
  return pattern.test("a.ts") ? sum : -1;
}

type Pair<A, B> = [A, B];
export const pairs: Pair<string, number>[] = [["ä", 1], ["€", 2.5e3]];
