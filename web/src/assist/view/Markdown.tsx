// The explain popover's small Markdown: lists, headings, paragraphs, bold and inline code,
// built as elements; the model's text is never read as markup.
import { Fragment, type ReactNode } from "react";
import { parseMarkdown, type Inline } from "../text";

function inline(parts: Inline[]): ReactNode {
  return parts.map((p, i) =>
    p.kind === "bold" ? (
      <strong key={i}>{p.text}</strong>
    ) : p.kind === "code" ? (
      <code key={i}>{p.text}</code>
    ) : (
      <Fragment key={i}>{p.text}</Fragment>
    ),
  );
}

export function Markdown({ text, streaming }: { text: string; streaming: boolean }) {
  const blocks = parseMarkdown(text);
  const caret = streaming ? <span className="stream-caret">▍</span> : null;
  const last = blocks.length - 1;
  return (
    <div className="md">
      {blocks.map((b, i) => {
        const tail = i === last ? caret : null;
        if (b.kind === "list")
          return (
            <ul key={i}>
              {b.items.map((item, j) => (
                <li key={j}>
                  {inline(item)}
                  {j === b.items.length - 1 ? tail : null}
                </li>
              ))}
            </ul>
          );
        if (b.kind === "heading")
          return (
            <h4 key={i}>
              {inline(b.content)}
              {tail}
            </h4>
          );
        return (
          <p key={i}>
            {inline(b.content)}
            {tail}
          </p>
        );
      })}
      {last < 0 && caret}
    </div>
  );
}
