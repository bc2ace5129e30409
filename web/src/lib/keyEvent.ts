// Key events as the handlers read them. WebKitGTK does not name every key it sends: Shift+Tab
// arrives with the key "Unidentified" (GTK turns it into a left tab) and only the physical code
// says "Tab". The editor's and the window's rules read the key name through `keyName`.

export interface KeyLike {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The modifiers and physical key a binding asks for (the key's name is each table's own). */
export interface KeyPattern {
  /** Ctrl or Meta. */
  mod?: boolean;
  alt?: boolean;
  shift?: boolean;
  code?: string;
}

/** A modifier given as true must be held, as false must not be; one left out may be either. */
export function held(want: boolean | undefined, is: boolean): boolean {
  return want === undefined || want === is;
}

/** Whether a key press holds the pattern's modifiers and is its physical key. */
export function patternMatches(p: KeyPattern, e: Omit<KeyLike, "key">): boolean {
  return (
    held(p.mod, e.ctrlKey || e.metaKey) &&
    held(p.alt, e.altKey) &&
    held(p.shift, e.shiftKey) &&
    (p.code === undefined || p.code === e.code)
  );
}

/** The key's name, with the physical key standing in where the web view left it unnamed. */
export function keyName(e: Pick<KeyLike, "key" | "code">): string {
  if (e.key === "Unidentified" && e.code === "Tab") return "Tab";
  return e.key;
}
