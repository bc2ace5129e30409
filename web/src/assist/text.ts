// Reading the model's answers: code out of a fenced block, the stream shown without its fence
// lines, and the small Markdown subset the explain popover shows.

const FENCE = "```";

/** The streamed text without its opening fence line and a closing fence at the very end. */
export function stripFences(text: string): string {
  let t = text;
  const at = t.indexOf(FENCE);
  if (at >= 0) {
    const nl = t.indexOf("\n", at);
    t = nl < 0 ? t.slice(0, at) : t.slice(0, at) + t.slice(nl + 1);
  }
  return t.replace(/```\s*$/, "");
}

/** The code of an answer: the first fenced block's content, else the whole answer trimmed. */
export function extractCode(answer: string): string {
  const open = answer.indexOf(FENCE);
  if (open >= 0) {
    let rest = answer.slice(open + FENCE.length);
    const nl = rest.indexOf("\n");
    if (nl >= 0) rest = rest.slice(nl + 1);
    const close = rest.indexOf(FENCE);
    if (close >= 0) {
      const code = rest.slice(0, close);
      return code.endsWith("\n") ? code.slice(0, -1) : code;
    }
  }
  return answer.trim();
}

/**
 * The code of an answer that was stopped while it streamed: as `extractCode`, except that a
 * block that was opened and never closed gives what arrived after its fence line (never the
 * fence itself).
 */
export function extractStreamedCode(stream: string): string {
  const open = stream.indexOf(FENCE);
  if (open >= 0) {
    const rest = stream.slice(open + FENCE.length);
    const nl = rest.indexOf("\n");
    if (nl < 0) return "";
    const code = rest.slice(nl + 1);
    if (!code.includes(FENCE)) return code.endsWith("\n") ? code.slice(0, -1) : code;
  }
  return extractCode(stream);
}

// ---- Markdown subset ------------------------------------------------------------------------

export type Inline = { kind: "text" | "bold" | "code"; text: string };
export type Block =
  | { kind: "list"; items: Inline[][] }
  | { kind: "heading"; content: Inline[] }
  | { kind: "paragraph"; content: Inline[] };

/** Bold ("**" text "**", no "*" inside) and inline code (backticks, none inside); the rest is text. */
export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  const re = /\*\*([^*]+)\*\*|`([^`]+)`/g;
  let last = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > last) out.push({ kind: "text", text: text.slice(last, m.index) });
    out.push(m[1] !== undefined ? { kind: "bold", text: m[1] } : { kind: "code", text: m[2] });
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ kind: "text", text: text.slice(last) });
  return out;
}

/** Lines into lists, headings and paragraphs. */
export function parseMarkdown(text: string): Block[] {
  const blocks: Block[] = [];
  let list: Inline[][] | null = null;
  const close = () => {
    if (list) blocks.push({ kind: "list", items: list });
    list = null;
  };
  for (const raw of text.split("\n")) {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    const bullet = /^\s*[-*]\s+(.*)$/.exec(line);
    const heading = /^#{1,6}\s+(.*)$/.exec(line);
    if (bullet) {
      (list ??= []).push(parseInline(bullet[1]));
    } else if (heading) {
      close();
      blocks.push({ kind: "heading", content: parseInline(heading[1]) });
    } else {
      close();
      if (line.trim() !== "") blocks.push({ kind: "paragraph", content: parseInline(line) });
    }
  }
  close();
  return blocks;
}
