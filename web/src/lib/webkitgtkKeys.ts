// For tests: the keydown events the real window received (recorded by
// scripts/record-webkitgtk-keys.sh), by key press in X key names ("ctrl+shift+Tab").
import recorded from "./webkitgtk-keys.json";
import type { KeyLike } from "./keyEvent";

export function webkitEvent(press: string): KeyLike {
  const e = (recorded.events as Record<string, KeyLike | undefined>)[press];
  if (!e) throw new Error(`no recorded event for ${press}`);
  return e;
}
