// Work that waits for the screen: a change is painted first, what follows it runs after.

/** Runs `f` once the next frame is painted (soon, where nothing paints). */
export function afterNextFrame(f: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(f, 0));
  else setTimeout(f, 0);
}
