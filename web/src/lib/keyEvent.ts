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

/** The key's name, with the physical key standing in where the web view left it unnamed. */
export function keyName(e: Pick<KeyLike, "key" | "code">): string {
  if (e.key === "Unidentified" && e.code === "Tab") return "Tab";
  return e.key;
}
