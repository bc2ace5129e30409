// One group of conversions as a text field with a filtered list of options.
import { useEffect, useRef, useState } from "react";
import { filterItems, type ConvertGroup, type ConvertItem } from "../formats";

export function ComboField({ group, onPick }: { group: ConvertGroup; onPick: (item: ConvertItem) => void }) {
  const [typed, setTyped] = useState("");
  const [open, setOpen] = useState(false);
  const [hi, setHi] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const options = filterItems(group.items, typed);
  const listId = `combo-${group.label.replace(/\W+/g, "-").toLowerCase()}`;

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const pick = (item: ConvertItem | undefined) => {
    if (!item) return;
    setTyped("");
    setOpen(false);
    onPick(item);
  };

  return (
    <div className="combo" ref={root}>
      <input
        className="field combo-input"
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        aria-label={group.label}
        placeholder={group.label}
        spellCheck={false}
        value={typed}
        onFocus={() => {
          setOpen(true);
          setHi(0);
        }}
        onChange={(e) => {
          setTyped(e.target.value);
          setOpen(true);
          setHi(0);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setOpen(true);
            setHi((h) => Math.min(h + 1, Math.max(options.length - 1, 0)));
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setHi((h) => Math.max(h - 1, 0));
          } else if (e.key === "Enter") {
            e.preventDefault();
            if (open) pick(options[hi]);
          } else if (e.key === "Escape" && open) {
            // The first Escape closes the list; the next one reaches the panel.
            e.preventDefault();
            setOpen(false);
          }
        }}
      />
      {open && options.length > 0 && (
        <ul className="combo-list" id={listId} role="listbox" aria-label={group.label}>
          {options.map((o, i) => (
            <li
              key={o.id}
              role="option"
              aria-selected={i === hi}
              className={i === hi ? "combo-option hi" : "combo-option"}
              onMouseEnter={() => setHi(i)}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(o);
              }}
            >
              {o.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
