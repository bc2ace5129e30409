// Line icons on a 16 × 16 grid, drawn in the current text colour.

export type IconName = "files" | "search" | "outline" | "convert" | "snippets" | "history" | "settings" | "chevron";

const paths: Record<IconName, string> = {
  files: "M3.5 2.5h5l3 3v8h-8z M8.5 2.5v3h3",
  search: "M7 3a4 4 0 1 1 0 8a4 4 0 1 1 0-8z M10 10l3.5 3.5",
  outline: "M3 4h10 M5 8h8 M5 12h8 M3 8h0.5 M3 12h0.5",
  convert: "M3 5.5h9l-2.5-2.5 M13 10.5h-9l2.5 2.5",
  snippets: "M6 4l-3.5 4l3.5 4 M10 4l3.5 4l-3.5 4",
  history: "M3 8a5 5 0 1 0 1.5-3.5 M3 2.5v2.5h2.5 M8 5.5v2.5l2 1.5",
  settings:
    "M8 6a2 2 0 1 1 0 4a2 2 0 1 1 0-4z M8 1.5v2 M8 12.5v2 M1.5 8h2 M12.5 8h2 M3.4 3.4l1.4 1.4 M11.2 11.2l1.4 1.4 M3.4 12.6l1.4-1.4 M11.2 4.8l1.4-1.4",
  chevron: "M6 4l4 4l-4 4",
};

export function Icon({ name, size = 14 }: { name: IconName; size?: number }) {
  return (
    <svg className="icon" width={size} height={size} viewBox="0 0 16 16" aria-hidden="true">
      <path d={paths[name]} />
    </svg>
  );
}
