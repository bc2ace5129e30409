// The find bar and the go-to-line box wired to the frame's find state (find/find.ts).
import { FindBar } from "../find/FindBar";
import { GoToLineBox } from "../find/GoToLineBox";
import { lineCount } from "../editor/text";
import { useApp, useAppState } from "../window/context";
import * as find from "../find/find";

export function FindBarSlot() {
  const app = useApp();
  const state = useAppState((s) => s.find);
  // The matches are those of the active tab's current text.
  useAppState((s) => (s.find.open ? app.activeTab().text : ""));
  if (!state.open) return null;
  const { matches, error } = find.currentMatches(app);
  return (
    <FindBar
      query={state.query}
      setQuery={(q) => find.setQuery(app, q)}
      replace={state.replacement}
      setReplace={(r) => find.setReplacement(app, r)}
      showReplace={state.replaceShown}
      toggleReplace={() => find.toggleReplaceRow(app)}
      opts={state.opts}
      setOpts={(o) => find.setOptions(app, o)}
      count={matches.length}
      active={state.active}
      error={error}
      onNext={() => find.findNext(app)}
      onPrev={() => find.findPrev(app)}
      onReplaceOne={() => find.replaceOne(app)}
      onReplaceAll={() => find.replaceAll(app)}
      onClose={() => find.closeFind(app)}
    />
  );
}

export function GoToLineSlot() {
  const app = useApp();
  const open = useAppState((s) => s.gotoOpen);
  const text = useAppState(() => (open ? app.activeTab().text : ""));
  if (!open) return null;
  return (
    <GoToLineBox
      lineCount={lineCount(text)}
      onGo={(line) => find.jumpToLine(app, line)}
      onClose={() => find.closeGoto(app)}
    />
  );
}
