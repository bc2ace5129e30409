// The editor's place in the frame. A plain text area stands in for the editor: every change
// goes through the one commit path (app.commitText) and selections are reported to the frame.
import { useRef, type SyntheticEvent } from "react";
import { useApp, useAppState } from "./context";

export function EditorSlot() {
  const app = useApp();
  const tab = useAppState((s) => s.tabs.find((t) => t.id === s.activeId) ?? s.tabs[0]);
  const wrap = useAppState((s) => s.settings.wrap);
  const ref = useRef<HTMLTextAreaElement>(null);

  const report = (e: SyntheticEvent<HTMLTextAreaElement>, caret?: number) => {
    const ta = e.currentTarget;
    const start = ta.selectionStart;
    const end = ta.selectionEnd;
    app.setSelection({ text: ta.value.slice(start, end), start, end }, caret);
  };

  return (
    <textarea
      key={tab.id}
      ref={ref}
      className={wrap ? "editor wrap" : "editor"}
      aria-label="Editor"
      spellCheck={false}
      autoCapitalize="off"
      autoCorrect="off"
      wrap={wrap ? "soft" : "off"}
      value={tab.text}
      onChange={(e) => {
        app.commitText(e.currentTarget.value, false);
        report(e, e.currentTarget.selectionStart);
      }}
      onSelect={report}
    />
  );
}
