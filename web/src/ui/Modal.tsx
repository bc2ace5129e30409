// A modal panel over a dimmed overlay: a click on the overlay or Escape closes it (as its Cancel),
// clicks inside do not. While it is open the keys are its own: the focus moves into it, and back
// into it whenever something behind it takes the focus (the editor, once the palette that opened
// the panel has closed), so nothing typed reaches the text under it. Closed, it hands the focus
// back to what last had or asked for it.
import { useEffect, useRef, type ReactNode } from "react";
import { useEscape } from "../lib/escape";

function useKeepFocus() {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const active = document.activeElement;
    let behind: HTMLElement | null = active instanceof HTMLElement && active !== document.body ? active : null;
    const keep = (e?: FocusEvent) => {
      if (el.contains(document.activeElement)) return;
      if (e?.target instanceof HTMLElement) behind = e.target;
      el.focus({ preventScroll: true });
    };
    keep();
    document.addEventListener("focusin", keep);
    return () => {
      document.removeEventListener("focusin", keep);
      const inside = el.contains(document.activeElement) || document.activeElement === document.body;
      if (inside && behind?.isConnected) behind.focus({ preventScroll: true });
    };
  }, []);
  return box;
}

export function Modal({
  className,
  label,
  onClose,
  children,
}: {
  className: string;
  label: string;
  onClose: () => void;
  children: ReactNode;
}) {
  useEscape(true, onClose);
  const box = useKeepFocus();
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={box} className={`modal ${className}`} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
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
