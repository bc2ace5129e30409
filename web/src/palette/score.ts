// The palette's fuzzy match: a query's characters must appear in the title in order; the score
// is the number of title characters skipped between them (lower is better).

/** Infinity when the title lacks the query's characters in order; 0 for an empty query. */
export function paletteScore(query: string, title: string): number {
  const q = query.toLowerCase();
  const t = title.toLowerCase();
  let pos = 0;
  let score = 0;
  for (const c of q) {
    const i = t.indexOf(c, pos);
    if (i < 0) return Infinity;
    score += i - pos;
    pos = i + c.length;
  }
  return score;
}

/** The matching items, best first; equal scores keep the items' order. */
export function rankByTitle<T extends { title: string }>(query: string, items: readonly T[]): T[] {
  return items
    .map((item, i) => ({ item, i, score: paletteScore(query, item.title) }))
    .filter((r) => r.score !== Infinity)
    .sort((a, b) => a.score - b.score || a.i - b.i)
    .map((r) => r.item);
}
