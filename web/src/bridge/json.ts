// JSON re-written from its own tokens, so key order, duplicate keys, number digits and string
// escapes stay exactly as written (JSON.parse would move integer-like keys first and round
// large integers).

type Token = { kind: "punct"; text: "{" | "}" | "[" | "]" | ":" | "," } | { kind: "value"; text: string };

/** Checks the text with the browser's parser (its message on failure) and splits it into tokens. */
function tokens(text: string): Token[] {
  JSON.parse(text); // throws SyntaxError with the parser's message
  const out: Token[] = [];
  const n = text.length;
  let i = 0;
  while (i < n) {
    const c = text[i];
    if (c === " " || c === "\t" || c === "\n" || c === "\r") {
      i += 1;
    } else if (c === "{" || c === "}" || c === "[" || c === "]" || c === ":" || c === ",") {
      out.push({ kind: "punct", text: c });
      i += 1;
    } else if (c === '"') {
      let j = i + 1;
      while (text[j] !== '"') j += text[j] === "\\" ? 2 : 1;
      out.push({ kind: "value", text: text.slice(i, j + 1) });
      i = j + 1;
    } else {
      let j = i;
      while (j < n && !' \t\n\r{}[]:,"'.includes(text[j])) j += 1;
      out.push({ kind: "value", text: text.slice(i, j) });
      i = j;
    }
  }
  return out;
}

/** The JSON text without white space between tokens. */
export function jsonMinify(text: string): string {
  return tokens(text)
    .map((t) => t.text)
    .join("");
}

/** The JSON text laid out with `indent` spaces per level (JSON.stringify's layout). */
export function jsonReindent(text: string, indent = 2): string {
  const toks = tokens(text);
  const pad = (depth: number) => "\n" + " ".repeat(indent * depth);
  let out = "";
  let depth = 0;
  for (let k = 0; k < toks.length; k++) {
    const t = toks[k];
    if (t.kind === "value") {
      out += t.text;
      continue;
    }
    switch (t.text) {
      case "{":
      case "[": {
        const next = toks[k + 1];
        if (next && next.kind === "punct" && (next.text === "}" || next.text === "]")) {
          out += t.text + next.text;
          k += 1;
        } else {
          depth += 1;
          out += t.text + pad(depth);
        }
        break;
      }
      case "}":
      case "]":
        depth -= 1;
        out += pad(depth) + t.text;
        break;
      case ",":
        out += "," + pad(depth);
        break;
      case ":":
        out += ": ";
        break;
    }
  }
  return out;
}
