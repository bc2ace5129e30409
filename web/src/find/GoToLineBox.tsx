// The go-to-line box: a dimmed overlay with one field that keeps only digits. Enter goes to the
// line and closes; Escape or a click beside the box closes. Its keys never reach the window's
// shortcuts.
import { useState } from "react";
import { digitsOnly, gotoTarget } from "./goto";
import "./find.css";

export interface GoToLineBoxProps {
  lineCount: number;
  /** Called with the line (from 0) to go to. */
  onGo: (line: number) => void;
  onClose: () => void;
}

export function GoToLineBox({ lineCount, onGo, onClose }: GoToLineBoxProps) {
  const [field, setField] = useState("");
  return (
    <div
      className="goto-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="goto-box">
        <span className="goto-label">Go to line</span>
        <input
          className="goto-input"
          autoFocus
          spellCheck={false}
          inputMode="numeric"
          placeholder={`1–${lineCount}`}
          value={field}
          onChange={(e) => setField(digitsOnly(e.target.value))}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") {
              e.preventDefault();
              const line = gotoTarget(field, lineCount);
              onClose();
              if (line !== null) onGo(line);
            } else if (e.key === "Escape") {
              e.preventDefault();
              onClose();
            }
          }}
        />
      </div>
    </div>
  );
}
