// A modal panel over a dimmed overlay: a click on the overlay or Escape closes it (as its Cancel),
// clicks inside do not.
import type { ReactNode } from "react";
import { useEscape } from "../lib/escape";

export function Modal({ className, label, onClose, children }: { className: string; label: string; onClose: () => void; children: ReactNode }) {
  useEscape(true, onClose);
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className={`modal ${className}`} role="dialog" aria-label={label}>
        {children}
      </div>
    </div>
  );
}

/** A panel's head: its title, then a close mark. */
export function PanelHead({ title, onClose, children }: { title: string; onClose: () => void; children?: ReactNode }) {
  return (
    <div className="panel-head">
      <span className="panel-title">{title}</span>
      {children}
      <span className="spacer" />
      <button className="panel-close" title="Close" aria-label="Close" onClick={onClose}>
        ✕
      </button>
    </div>
  );
}

/** A settings panel's foot: "Cancel" and the main button "Save". */
export function SaveCancel({ onCancel, onSave }: { onCancel: () => void; onSave: () => void }) {
  return (
    <div className="modal-foot">
      <button className="btn" onClick={onCancel}>
        Cancel
      </button>
      <button className="btn primary" onClick={onSave}>
        Save
      </button>
    </div>
  );
}
