/**
 * Shortcut labels are written with the modifier glyphs (⌃ ⌥ ⇧ ⌘); on Linux the keys are
 * Ctrl, Alt and Shift, so that is what the user is shown. "⌘" and "⌃" both mean Ctrl here.
 */
export function shortcutLabel(glyphs: string): string {
  let ctrl = false;
  let alt = false;
  let shift = false;
  let key = "";
  for (const ch of glyphs) {
    if (key === "" && (ch === "⌘" || ch === "⌃")) ctrl = true;
    else if (key === "" && ch === "⌥") alt = true;
    else if (key === "" && ch === "⇧") shift = true;
    else key += ch;
  }
  const parts: string[] = [];
  if (ctrl) parts.push("Ctrl");
  if (alt) parts.push("Alt");
  if (shift) parts.push("Shift");
  if (key) parts.push(key);
  return parts.join("+");
}
